// libplorvane holds a routine to the calling convention at every call: a
// routine that returns with a callee-saved register changed, its stack
// pointer moved, the direction flag set, MMX state left, MXCSR or the x87
// control word changed, or the ymm upper halves in use is a fault of exactly
// the crops it did it on, named; and the caller's state is as it was after
// the check. The routines are written as their authors write them, in
// assembly: a right copy, then on crops of odd width the one mistake.
#include <gtest/gtest.h>

#include <cpuid.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "check_support.h"
#include "plorvane/check.h"

#if defined(__x86_64__)

extern "C" void copy_rows(const plv_source_view* s, plv_view* t, void* c) { copy(s, t, c); }

// NAME copies (copy_rows), then where the source's width is odd runs FAULT.
#ifdef _WIN32
#define BREAKS(name, fault)                                                                        \
    extern "C" void name(const plv_source_view*, plv_view*, void*);                                \
    asm(".text\n.globl " #name "\n" #name ":\n"                                                    \
        "pushq %rbx\nsubq $32, %rsp\nmovl 16(%rcx), %ebx\ncall copy_rows\naddq $32, %rsp\n"        \
        "testl $1, %ebx\npopq %rbx\njz 1f\n" fault "\n1: ret\n");
#else
#define BREAKS(name, fault)                                                                        \
    extern "C" void name(const plv_source_view*, plv_view*, void*);                                \
    asm(".text\n.globl " #name "\n.type " #name ", @function\n" #name ":\n"                        \
        "pushq %rbx\nmovl 16(%rdi), %ebx\ncall copy_rows@PLT\n"                                    \
        "testl $1, %ebx\npopq %rbx\njz 1f\n" fault "\n1: ret\n");
#endif

BREAKS(sets_rbx, "movq $0x1234, %rbx")
BREAKS(sets_rbp, "movq $0x1234, %rbp")
BREAKS(clears_r12, "xorl %r12d, %r12d")
BREAKS(sets_r15, "movq $-1, %r15")
BREAKS(pops_8_more, "ret $8")
BREAKS(sets_direction, "std")
BREAKS(leaves_mmx, "pxor %mm0, %mm0")
BREAKS(leaves_x87_value, "fld1")
BREAKS(rounds_to_zero,
       "subq $8, %rsp\nstmxcsr (%rsp)\norl $0x6000, (%rsp)\nldmxcsr (%rsp)\naddq $8, %rsp")
BREAKS(changes_x87_rounding,
       "subq $8, %rsp\nfnstcw (%rsp)\norw $0x0c00, (%rsp)\nfldcw (%rsp)\naddq $8, %rsp")
BREAKS(leaves_ymm_upper, "vpcmpeqb %xmm0, %xmm0, %xmm0\nvinsertf128 $1, %xmm0, %ymm0, %ymm0")
#ifdef _WIN32
BREAKS(clears_rdi, "xorl %edi, %edi")
BREAKS(clears_rsi, "xorl %esi, %esi")
BREAKS(sets_xmm6, "pcmpeqb %xmm6, %xmm6")
BREAKS(clears_xmm15, "xorps %xmm15, %xmm15")
#endif

namespace {

// MXCSR's control bits (its status flags are anyone's to raise).
unsigned mxcsr()
{
    unsigned v = 0;
    asm volatile("stmxcsr %0" : "=m"(v));
    return v & 0xffc0;
}

unsigned x87_control()
{
    unsigned short v = 0;
    asm volatile("fnstcw %0" : "=m"(v));
    return v;
}

// MXCSR's status flags cleared, as a process starts.
void clear_mxcsr_flags()
{
    unsigned v = 0;
    asm volatile("stmxcsr %0" : "=m"(v));
    v &= 0xffc0;
    asm volatile("ldmxcsr %0" ::"m"(v));
}

bool direction_flag()
{
    unsigned long long flags = 0;
    asm volatile("pushfq\n\tpopq %0" : "=r"(flags));
    return flags & 0x400;
}

// AVX, and XGETBV with ECX = 1, which tells whether the upper halves are in use.
bool tells_upper_state()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __builtin_cpu_supports("avx") && __get_cpuid_count(0xd, 1, &a, &b, &c, &d) && (a & 4);
}

struct breaking {
    const char* what;
    plv_routine* routine;
    const char* words;       // in the faulting crops' line
    const char* convention;  // in the JSON's fault
};

TEST(CheckConvention, EachBreakIsAFindingOfItsCropsAndTheCallerKeepsItsState)
{
    const breaking cases[] = {
        {"rbx", sets_rbx, "fault: the routine did not preserve rbx (0x", "[\"registers\"]"},
        {"rbp", sets_rbp, "did not preserve rbp (0x", "[\"registers\"]"},
        {"r12", clears_r12, " on entry, 0x0 on return)", "[\"registers\"]"},
        {"r15", sets_r15, "did not preserve r15 (0x", "[\"registers\"]"},
        {"the stack pointer", pops_8_more,
         "fault: the routine returned with its stack pointer "
         "moved by 8 bytes",
         "[\"stack_pointer\"]"},
        {"the direction flag", sets_direction,
         "fault: the routine returned with the direction flag set", "[\"direction_flag\"]"},
        {"MMX", leaves_mmx, "fault: the routine left MMX state in use: no emms", "[\"x87_stack\"]"},
        {"an x87 value", leaves_x87_value, "left values on the x87 register stack (tag word 0x",
         "[\"x87_stack\"]"},
        {"MXCSR", rounds_to_zero, "fault: the routine changed MXCSR from 0x1f80 to 0x7f80",
         "[\"mxcsr\"]"},
        {"the x87 control word", changes_x87_rounding,
         "fault: the routine changed the x87 control word from 0x", "[\"x87_control\"]"},
        {"the ymm upper halves", leaves_ymm_upper,
         "fault: the routine left the upper halves of the ymm registers in use: no vzeroupper",
         "[\"upper_vectors\"]"},
#ifdef _WIN32
        {"rdi", clears_rdi, "did not preserve rdi (0x", "[\"registers\"]"},
        {"rsi", clears_rsi, "did not preserve rsi (0x", "[\"registers\"]"},
        {"xmm6", sets_xmm6, "did not preserve xmm6 (0x", "[\"vector_registers\"]"},
        {"xmm15", clears_xmm15, " on entry, 0x0 on return)", "[\"vector_registers\"]"},
#endif
    };
    const unsigned mxcsr_before = mxcsr(), x87_before = x87_control();
    for (const breaking& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.routine == leaves_ymm_upper && !tells_upper_state())
            continue;
        clear_mxcsr_flags();
        plv_check* check = plv_check_new(nullptr, nullptr, nullptr);
        ASSERT_EQ(plv_check_run(check, c.routine, nullptr, nullptr), PLV_STATUS_FINDINGS)
            << plv_check_error(check);
        const plv_result* result = plv_check_result(check);
        const std::string report = report_of(check), json = report_of(check, PLV_FORMAT_JSON);
        for (int k = 0; k <= 7; ++k)
            for (int m = 0; m <= 7; ++m) {
                const plv_record* r = record_of(result, m, k);
                ASSERT_NE(r, nullptr);
                if ((640 - m - k) % 2 == 0) {
                    EXPECT_EQ(r->result, PLV_OUTCOME_SAME) << m << "," << k << "\n" << report;
                    continue;
                }
                ASSERT_EQ(r->result, PLV_OUTCOME_FAULT) << m << "," << k << "\n" << report;
                EXPECT_EQ(r->fault_kind, PLV_FAULT_CONVENTION);
                const plv_detail* d = PLV_DETAIL(result, r - result->records);
                EXPECT_NE(d->convention, 0);
                EXPECT_NE(std::string(r->reason).find(c.words + (c.words[0] == 'f' ? 7 : 0)),
                          std::string::npos)
                    << r->reason;
            }
        EXPECT_NE(report.find(c.words), std::string::npos) << report.substr(0, 2000);
        EXPECT_NE(json.find(std::string("\"kind\":\"convention\",\"layout\":\"aligned\","
                                        "\"convention\":") +
                            c.convention),
                  std::string::npos)
            << json.substr(0, 1000);
        // The caller's state after the check, as it was before it.
        EXPECT_EQ(mxcsr(), mxcsr_before);
        EXPECT_EQ(x87_control(), x87_before);
        EXPECT_FALSE(direction_flag());
        volatile long double third = 1.0L / 3, three = 3;
        EXPECT_TRUE(std::isfinite(static_cast<long double>(third * three)));
        EXPECT_NEAR(static_cast<double>(third * three), 1.0, 1e-15);
        volatile double subnormal = 1e-310;
        EXPECT_NE(subnormal * 0.5, 0.0);
        // A right routine passes on the same check.
        EXPECT_EQ(plv_check_run(check, copy, nullptr, nullptr), PLV_STATUS_PASS)
            << report_of(check);
        plv_check_free(check);
    }
}

// Several breaks in one call: each named, in one line.
BREAKS(sets_rbx_and_r13_and_direction, "movq $0x1234, %rbx\nmovq $0x5678, %r13\nstd")

TEST(CheckConvention, EveryBreakOfACallIsNamed)
{
    plv_check* check = plv_check_new(nullptr, nullptr, nullptr);
    ASSERT_EQ(plv_check_run(check, sets_rbx_and_r13_and_direction, nullptr, nullptr),
              PLV_STATUS_FINDINGS);
    const plv_record* r = record_of(plv_check_result(check), 0, 1);
    ASSERT_EQ(r->fault_kind, PLV_FAULT_CONVENTION);
    const std::string reason = r->reason;
    EXPECT_NE(reason.find("did not preserve rbx (0x"), std::string::npos) << reason;
    EXPECT_NE(reason.find(" on entry, 0x1234 on return) and r13 (0x"), std::string::npos) << reason;
    EXPECT_NE(reason.find(" on entry, 0x5678 on return); returned with the direction flag set"),
              std::string::npos)
        << reason;
    const plv_detail* d = PLV_DETAIL(plv_check_result(check), r - plv_check_result(check)->records);
    EXPECT_EQ(d->convention, PLV_CONVENTION_REGISTERS | PLV_CONVENTION_DIRECTION_FLAG);
    EXPECT_EQ(d->convention_return, 0x1234u);  // rbx's, the first named
    plv_check_free(check);
}

TEST(CheckConvention, AClassLeftOutIsNoFindingAndIsStillPutBack)
{
    const unsigned before = mxcsr();
    plv_options options;
    plv_default_options(&options);
    EXPECT_EQ(options.convention, PLV_CONVENTION_ALL);
    options.convention = PLV_CONVENTION_ALL & ~PLV_CONVENTION_MXCSR;
    plv_check* check = plv_check_new(nullptr, nullptr, &options);
    EXPECT_EQ(plv_check_run(check, rounds_to_zero, nullptr, nullptr), PLV_STATUS_PASS)
        << report_of(check);
    EXPECT_EQ(mxcsr(), before);
    plv_check_free(check);
    // A bit that names no class is refused.
    options.convention = 256;
    check = plv_check_new(nullptr, nullptr, &options);
    EXPECT_EQ(plv_check_run(check, copy_rows, nullptr, nullptr), PLV_STATUS_TROUBLE);
    EXPECT_NE(std::string(plv_check_error(check)).find("convention"), std::string::npos);
    plv_check_free(check);
}

// The reference is the caller's trusted code: its convention is not checked,
// and what it leaves is put back all the same.
TEST(CheckConvention, TheReferenceIsNotHeldToItButIsPutBack)
{
    const unsigned before = mxcsr();
    plv_check* check = plv_check_new(nullptr, nullptr, nullptr);
    EXPECT_EQ(plv_check_run(check, copy_rows, rounds_to_zero, nullptr), PLV_STATUS_PASS)
        << report_of(check);
    EXPECT_EQ(mxcsr(), before);
    plv_check_free(check);
}

}  // namespace

#endif
