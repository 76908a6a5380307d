// Faults where only POSIX can show them: in a child process (an aligned
// access, a fault after a jump out, a fault in the reference that goes to the
// process's own handler), and under limits of address space.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csetjmp>
#include <csignal>
#include <string>

#include "check_support.h"
#include "on_this_system.h"
#include "plorvane/check.h"

namespace {

std::jmp_buf out_of_the_routine;
void jumps_out(const plv_source_view*, plv_view*, void*) { std::longjmp(out_of_the_routine, 1); }

// Runs body in a child process, which must end with the status wanted
// (an exit code, or a signal when signalled); a child that hangs is killed.
void in_child(void (*body)(), bool signalled, int wanted)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        alarm(20);
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (signalled) {
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), wanted);
    } else {
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), wanted);
    }
}

#if defined(__x86_64__)

// Aligned loads of 32 and 64 bytes (vmovdqa on ymm, vmovdqa64 on zmm) from
// the source's first row; and of 16 bytes from every row.
void loads_32(const plv_source_view* s, plv_view* t, void* c)
{
    asm volatile("vmovdqa (%0), %%ymm0\n\tvzeroupper" ::"r"(s->pixels) : "xmm0", "memory");
    copy(s, t, c);
}
void loads_64(const plv_source_view* s, plv_view* t, void* c)
{
    asm volatile("vmovdqa64 (%0), %%zmm0\n\tvzeroupper" ::"r"(s->pixels) : "xmm0", "memory");
    copy(s, t, c);
}
void loads_every_row(const plv_source_view* s, plv_view* t, void* c)
{
    for (int y = 0; y < s->height; ++y)
        asm volatile("movdqa (%0), %%xmm0" ::"r"(s->pixels + y * s->stride) : "xmm0", "memory");
    copy(s, t, c);
}

// A general-protection fault is told from the rows the routine was given, at
// the width of the access that faulted: an address outside the address space
// only where every row fits it.
TEST(CheckFaults, AnAlignedAccessIsToldAtItsWidthAndRow)
{
    const struct {
        const char* what;
        plv_routine* routine;
        bool runs;  // the processor has the instruction
        int m, layout, width;
        const char* line;
    } cases[] = {
        {"32 bytes at 16-23", loads_32, __builtin_cpu_supports("avx") != 0, 16, PLV_LAYOUT_ALIGNED,
         32, "(of 32 bytes: source row 0 starts at 16 modulo 32, target row 0 at 16)\n"},
        {"32 bytes at 16-23", loads_32, __builtin_cpu_supports("avx") != 0, 23, PLV_LAYOUT_ALIGNED,
         32, "(of 32 bytes: source row 0 starts at 23 modulo 32, target row 0 at 23)\n"},
        {"64 bytes at 32-39", loads_64, __builtin_cpu_supports("avx512f") != 0, 32,
         PLV_LAYOUT_ALIGNED, 64,
         "(of 64 bytes: source row 0 starts at 32 modulo 64, target row 0 at 32)\n"},
        {"16 bytes from row 1 of the odd layout", loads_every_row, true, 0, PLV_LAYOUT_ODD, 16,
         "(of 16 bytes: source row 1 starts at 1 modulo 16, target row 1 at 1)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", m " + std::to_string(c.m));
        if (!c.runs)
            continue;
        plv_options options;
        plv_default_options(&options);
        options.left_low = c.m;
        options.left_high = c.m + 7 - c.m % 8;
        options.right_high = 0;
        options.layouts = c.layout;
        plv_check* check = plv_check_new(nullptr, nullptr, &options);
        ASSERT_EQ(plv_check_run(check, c.routine, nullptr, nullptr), PLV_STATUS_FINDINGS)
            << plv_check_error(check);
        const plv_result* result = plv_check_result(check);
        const plv_record* r = record_of(result, c.m, 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->fault_kind, PLV_FAULT_NO_ADDRESS);
        EXPECT_EQ(PLV_DETAIL(result, r - result->records)->access_width, c.width);
        const std::string report = report_of(check);
        EXPECT_NE(report.find(c.line), std::string::npos) << report.substr(0, 1500);
        EXPECT_EQ(report.find("outside the address space"), std::string::npos)
            << report.substr(0, 1500);
        plv_check_free(check);
    }
}

#endif

TEST(CheckFaults, AJumpOutOfACallLeavesTheProcessAsItWas)
{
    const process_handlers before = handlers_now();
    plv_check* check = plv_check_new(nullptr, nullptr, nullptr);
    if (setjmp(out_of_the_routine) == 0) {
        plv_check_run(check, jumps_out, nullptr, nullptr);
        FAIL() << "the run returned";
    }
    // The next entry finds the run left unfinished and puts the handlers back.
    EXPECT_NE(std::string(plv_check_error(check)).find("left unfinished"), std::string::npos);
    EXPECT_TRUE(handlers_now() == before);
    EXPECT_EQ(plv_check_result(check), nullptr);
    EXPECT_NE(report_of(check).find("trouble: the last run was left unfinished"),
              std::string::npos);
    EXPECT_EQ(plv_check_run(check, copy, nullptr, nullptr), PLV_STATUS_PASS)
        << plv_check_error(check);
    plv_check_free(check);
}

TEST(CheckFaults, AFaultAfterAJumpOutStillEndsTheProcess)
{
    // Before any further call of the library: the fault is not a routine's,
    // and the default action ends the process (it neither spins nor passes).
    in_child(
        [] {
            signal(SIGSEGV, SIG_DFL);
            plv_check* check = plv_check_new(nullptr, nullptr, nullptr);
            if (setjmp(out_of_the_routine) == 0)
                plv_check_run(check, jumps_out, nullptr, nullptr);
            *static_cast<volatile int*>(nullptr) = 1;
        },
        true, SIGSEGV);
}

TEST(CheckFaults, AFaultInTheReferenceGoesToTheHandlerBefore)
{
    in_child(
        [] {
            signal(SIGSEGV, SIG_DFL);
            plv_check* check = plv_check_new(nullptr, nullptr, nullptr);
            plv_check_run(
                check, copy,
                [](const plv_source_view*, plv_view*, void*) {
                    *static_cast<volatile int*>(nullptr) = 1;
                },
                nullptr);
            _exit(3);
        },
        true, SIGSEGV);
}

#if !defined(UNDER_ASAN)

// Under limits of address space from what the process has to 12 MiB more,
// in steps of 96 KiB, a check is made and run or is NULL or trouble: never
// an abort.
TEST(CheckFaults, OutOfMemoryIsNullOrTrouble)
{
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    if (pages == 0)
        GTEST_SKIP() << "no /proc/self/statm";
    const rlim_t now = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
    int made = 0, trouble = 0, null = 0;
    for (rlim_t extra = 0; extra <= (12u << 20); extra += (96u << 10)) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            alarm(20);
            const rlimit limit{now + extra, now + extra};
            setrlimit(RLIMIT_AS, &limit);
            plv_check* check = plv_check_new(nullptr, nullptr, nullptr);
            if (!check)
                _exit(10);
            const int status = plv_check_run(check, copy, nullptr, nullptr);
            char* text = plv_check_report(check, PLV_FORMAT_TEXT);
            std::free(text);
            plv_check_free(check);
            _exit(status == PLV_STATUS_PASS ? 11 : status == PLV_STATUS_TROUBLE ? 12 : 13);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status))
            << "at " << (extra >> 20) << " MiB more: signal " << WTERMSIG(status);
        const int code = WEXITSTATUS(status);
        ASSERT_TRUE(code == 10 || code == 11 || code == 12)
            << "at " << (extra >> 20) << " MiB: " << code;
        null += code == 10;
        made += code == 11;
        trouble += code == 12;
    }
    EXPECT_GT(made, 0) << "no limit let a check run";
    EXPECT_GT(null + trouble, 0) << "no limit was too tight: the sweep tried nothing";
    RecordProperty("null", null);
    RecordProperty("trouble", trouble);
}
#endif

}  // namespace
