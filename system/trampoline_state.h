// What the x86-64 trampolines (checked_call_sysv.cpp, checked_call_win64.cpp)
// and their C++ side (checked_call_x86_64.cpp) share: one record per thread,
// at fixed offsets that the assembly names as numbers.
#pragma once

#include <cstddef>
#include <cstdint>

#define TS_FN 0           // the routine
#define TS_ARGS 8         // its three arguments
#define TS_FILL 32        // values for rbx rbp r12 r13 r14 r15 rdi rsi
#define TS_GOT 96         // what they held on return
#define TS_SAVED_RSP 160  // the stack pointer the routine was called at, and returns to
#define TS_GOT_RSP 168    // the one it returned with
#define TS_GOT_FLAGS 176  // rflags on return
#define TS_MXCSR_ENTRY 184
#define TS_MXCSR_GOT 188
#define TS_FCW_ENTRY 192  // x87 control word
#define TS_FCW_GOT 194
#define TS_FTW_GOT 196       // x87 tag word on return (fnstenv's)
#define TS_HAS_AVX 198       // vzeroupper may be run
#define TS_CHECK_XINUSE 200  // XGETBV with ECX = 1 may be run
#define TS_XINUSE_GOT 204
#define TS_FENV 208      // fnstenv's 28 bytes
#define TS_TOKEN 240     // the value the trampoline's frame is filled with
#define TS_RETURN 248    // the return address the routine was called with
#define TS_XMM_FILL 256  // values for xmm6-xmm15 (Windows)
#define TS_XMM_GOT 416
#define TS_FRAME_DIFF 576  // nonzero: the trampoline's frame changed during the call
#define TS_SIZE 584

// The trampoline's frame: this many words of TS_TOKEN right above the
// routine's return address (System V; on Windows above the 32 bytes of
// shadow space the routine owns).
#define TS_TOKEN_WORDS 8

struct trampoline_state {
    std::uint64_t fn;
    std::uint64_t args[3];
    std::uint64_t fill[8];
    std::uint64_t got[8];
    std::uint64_t saved_rsp, got_rsp, got_flags;
    std::uint32_t mxcsr_entry, mxcsr_got;
    std::uint16_t fcw_entry, fcw_got, ftw_got, has_avx;
    std::uint32_t check_xinuse, xinuse_got;
    std::uint8_t fenv[32];
    std::uint64_t token, return_address;
    std::uint64_t xmm_fill[20];
    std::uint64_t xmm_got[20];
    std::uint64_t frame_diff;
};

static_assert(offsetof(trampoline_state, args) == TS_ARGS);
static_assert(offsetof(trampoline_state, fill) == TS_FILL);
static_assert(offsetof(trampoline_state, got) == TS_GOT);
static_assert(offsetof(trampoline_state, saved_rsp) == TS_SAVED_RSP);
static_assert(offsetof(trampoline_state, got_rsp) == TS_GOT_RSP);
static_assert(offsetof(trampoline_state, got_flags) == TS_GOT_FLAGS);
static_assert(offsetof(trampoline_state, mxcsr_entry) == TS_MXCSR_ENTRY);
static_assert(offsetof(trampoline_state, mxcsr_got) == TS_MXCSR_GOT);
static_assert(offsetof(trampoline_state, fcw_entry) == TS_FCW_ENTRY);
static_assert(offsetof(trampoline_state, fcw_got) == TS_FCW_GOT);
static_assert(offsetof(trampoline_state, ftw_got) == TS_FTW_GOT);
static_assert(offsetof(trampoline_state, has_avx) == TS_HAS_AVX);
static_assert(offsetof(trampoline_state, check_xinuse) == TS_CHECK_XINUSE);
static_assert(offsetof(trampoline_state, xinuse_got) == TS_XINUSE_GOT);
static_assert(offsetof(trampoline_state, fenv) == TS_FENV);
static_assert(offsetof(trampoline_state, token) == TS_TOKEN);
static_assert(offsetof(trampoline_state, return_address) == TS_RETURN);
static_assert(offsetof(trampoline_state, xmm_fill) == TS_XMM_FILL);
static_assert(offsetof(trampoline_state, xmm_got) == TS_XMM_GOT);
static_assert(offsetof(trampoline_state, frame_diff) == TS_FRAME_DIFF);
static_assert(sizeof(trampoline_state) == TS_SIZE);

// The trampoline, in assembly: calls state->fn as a C function, records what
// it left, and puts the caller's state back.
extern "C" void plv_trampoline(trampoline_state* state);

// Makes state the one the trampoline finds on return on this thread, where
// no register nor the stack pointer can be trusted (one file per system).
// False where the system gives no place for it: the routine is then called
// plainly.
bool publish_trampoline_state(trampoline_state* state);

// Where the token words lie from the stack pointer the routine was called at.
#ifdef _WIN32
#define TS_TOKEN_OFFSET 32
#else
#define TS_TOKEN_OFFSET 0
#endif

#define TS_TEXT(x) #x
#define TS_AT(x) TS_TEXT(x)

// The parts both trampolines share, as assembly text; the state's address
// in r11, the frame's token words at OFFSET(%rsp).
// clang-format off

// Before the call: the frame marked, the caller's state read, the vector
// registers' upper halves made clean.
#define TS_ENTER(offset)                                    \
    "movq " TS_AT(TS_TOKEN) "(%r11), %rax\n"                \
    "movq %rax, " TS_AT(offset) "+0(%rsp)\n"                \
    "movq %rax, " TS_AT(offset) "+8(%rsp)\n"                \
    "movq %rax, " TS_AT(offset) "+16(%rsp)\n"               \
    "movq %rax, " TS_AT(offset) "+24(%rsp)\n"               \
    "movq %rax, " TS_AT(offset) "+32(%rsp)\n"               \
    "movq %rax, " TS_AT(offset) "+40(%rsp)\n"               \
    "movq %rax, " TS_AT(offset) "+48(%rsp)\n"               \
    "movq %rax, " TS_AT(offset) "+56(%rsp)\n"               \
    "leaq 1f(%rip), %rax\n"                                 \
    "movq %rax, " TS_AT(TS_RETURN) "(%r11)\n"               \
    "stmxcsr " TS_AT(TS_MXCSR_ENTRY) "(%r11)\n"             \
    "fnstcw " TS_AT(TS_FCW_ENTRY) "(%r11)\n"                \
    "cmpw $0, " TS_AT(TS_HAS_AVX) "(%r11)\n"                \
    "je 2f\n"                                               \
    "vzeroupper\n"                                          \
    "2:\n"

// The callee-saved general registers both conventions share (rbx, rbp,
// r12-r15): handed their values before the call, and read after it.
#define TS_FILL_GENERAL                                     \
    "movq " TS_AT(TS_FILL) "+0(%r11), %rbx\n"               \
    "movq " TS_AT(TS_FILL) "+8(%r11), %rbp\n"               \
    "movq " TS_AT(TS_FILL) "+16(%r11), %r12\n"              \
    "movq " TS_AT(TS_FILL) "+24(%r11), %r13\n"              \
    "movq " TS_AT(TS_FILL) "+32(%r11), %r14\n"              \
    "movq " TS_AT(TS_FILL) "+40(%r11), %r15\n"
#define TS_READ_GENERAL                                     \
    "movq %rbx, " TS_AT(TS_GOT) "+0(%r11)\n"                \
    "movq %rbp, " TS_AT(TS_GOT) "+8(%r11)\n"                \
    "movq %r12, " TS_AT(TS_GOT) "+16(%r11)\n"               \
    "movq %r13, " TS_AT(TS_GOT) "+24(%r11)\n"               \
    "movq %r14, " TS_AT(TS_GOT) "+32(%r11)\n"               \
    "movq %r15, " TS_AT(TS_GOT) "+40(%r11)\n"

// After the call, the stack pointer put back: the flags, the frame's token
// words, the x87 and SSE state and XINUSE read, and the caller's put back.
#define TS_TOKEN_DIFF(offset, word)                         \
    "movq " TS_AT(offset) "+" #word "(%rsp), %rdx\n"        \
    "xorq %rax, %rdx\n"                                     \
    "orq %rdx, %rcx\n"
#define TS_LEAVE(offset)                                    \
    "pushfq\n"                                              \
    "popq %rax\n"                                           \
    "movq %rax, " TS_AT(TS_GOT_FLAGS) "(%r11)\n"            \
    "cld\n"                                                 \
    "movq " TS_AT(TS_TOKEN) "(%r11), %rax\n"                \
    "xorl %ecx, %ecx\n"                                     \
    TS_TOKEN_DIFF(offset, 0)                                \
    TS_TOKEN_DIFF(offset, 8)                                \
    TS_TOKEN_DIFF(offset, 16)                               \
    TS_TOKEN_DIFF(offset, 24)                               \
    TS_TOKEN_DIFF(offset, 32)                               \
    TS_TOKEN_DIFF(offset, 40)                               \
    TS_TOKEN_DIFF(offset, 48)                               \
    TS_TOKEN_DIFF(offset, 56)                               \
    "movq %rcx, " TS_AT(TS_FRAME_DIFF) "(%r11)\n"           \
    "stmxcsr " TS_AT(TS_MXCSR_GOT) "(%r11)\n"               \
    "fnstcw " TS_AT(TS_FCW_GOT) "(%r11)\n"                  \
    "fnstenv " TS_AT(TS_FENV) "(%r11)\n"                    \
    "movw " TS_AT(TS_FENV) "+8(%r11), %ax\n"                \
    "movw %ax, " TS_AT(TS_FTW_GOT) "(%r11)\n"               \
    "emms\n"                                                \
    "fnclex\n"                                              \
    "fldcw " TS_AT(TS_FCW_ENTRY) "(%r11)\n"                 \
    "ldmxcsr " TS_AT(TS_MXCSR_ENTRY) "(%r11)\n"             \
    "cmpl $0, " TS_AT(TS_CHECK_XINUSE) "(%r11)\n"           \
    "je 3f\n"                                               \
    "movl $1, %ecx\n"                                       \
    "xgetbv\n"                                              \
    "movl %eax, " TS_AT(TS_XINUSE_GOT) "(%r11)\n"           \
    "3:\n"                                                  \
    "cmpw $0, " TS_AT(TS_HAS_AVX) "(%r11)\n"                \
    "je 4f\n"                                               \
    "vzeroupper\n"                                          \
    "4:\n"

// clang-format on
