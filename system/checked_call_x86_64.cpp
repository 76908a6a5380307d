// The trampoline's C++ side on x86-64: the values the callee-saved registers
// are handed, what the processor can be asked, and what a call left,
// compared. The trampoline itself is one file per system.
#include <cpuid.h>
#include <unwind.h>

#include "checked_call.h"
#include "trampoline_state.h"

namespace {

#ifdef _WIN32
constexpr int general_count = 8;  // rbx rbp r12-r15 rdi rsi
constexpr int vector_count = 10;  // xmm6-xmm15
#else
constexpr int general_count = 6;  // rbx rbp r12-r15
constexpr int vector_count = 0;
#endif

alignas(16) thread_local trampoline_state state;
thread_local bool marked = false;  // a call is under way, or was left by a jump
thread_local std::uint64_t calls = 0;

struct features {
    bool avx = false;     // vzeroupper runs
    bool xinuse = false;  // XGETBV with ECX = 1 says which state is in use
};

features processor()
{
    static const features found = [] {
        features f;
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 27)))  // OSXSAVE
            return f;
        unsigned lo = 0, hi = 0;
        asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        f.avx = (c & (1u << 28)) && (lo & 6) == 6;  // AVX, and the OS saves ymm
        if (f.avx && __get_cpuid_count(0xd, 1, &a, &b, &c, &d))
            f.xinuse = a & (1u << 2);
        return f;
    }();
    return found;
}

// Values that no routine holds by chance, different at every call.
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

constexpr unsigned mxcsr_control = 0xffc0;  // the status flags (0-5) are the routine's
constexpr unsigned upper_state = 0x44;      // XINUSE: YMM_Hi128 and ZMM_Hi256
constexpr std::uint64_t direction_flag = 0x400;

// Whether the frames from here up pass through the trampoline's call: found
// is set where one returns to it. The walk's end: where it reached the
// stack's top, the trampoline is not among them.
struct frame_search {
    std::uintptr_t return_address;
    bool found;
};

_Unwind_Reason_Code look_at_frame(_Unwind_Context* context, void* arg)
{
    auto* search = static_cast<frame_search*>(arg);
    if (_Unwind_GetIP(context) == search->return_address) {
        search->found = true;
        return _URC_NORMAL_STOP;
    }
    return _URC_NO_REASON;
}

}  // namespace

const char* convention_register_name(int i)
{
    static const char* const names[convention_register_count] = {
        "rbx",  "rbp",  "r12",  "r13",   "r14",   "r15",   "rdi",   "rsi",   "xmm6",
        "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15"};
    return i >= 0 && i < convention_register_count ? names[i] : "?";
}

bool convention_checked() { return true; }

convention_seen checked_call(three_argument_routine* fn, const void* a, void* b, void* c,
                             int classes)
{
    trampoline_state& s = state;
    convention_seen seen;
    if (!publish_trampoline_state(&s)) {
        // No place for the state: a plain call, its frame marked by address.
        s.saved_rsp = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        s.return_address = 0;
        marked = true;
        fn(a, b, c);
        marked = false;
        return seen;
    }
    const std::uint64_t n = ++calls * 32;
    s.fn = reinterpret_cast<std::uintptr_t>(fn);
    s.args[0] = reinterpret_cast<std::uintptr_t>(a);
    s.args[1] = reinterpret_cast<std::uintptr_t>(b);
    s.args[2] = reinterpret_cast<std::uintptr_t>(c);
    for (int i = 0; i < 8; ++i)
        s.fill[i] = mix(n + i);
    for (int i = 0; i < 20; ++i)
        s.xmm_fill[i] = mix(n + 8 + i);
    s.token = mix(n + 30) | 1;
    const features f = processor();
    s.has_avx = f.avx;
    s.check_xinuse = f.xinuse;
    s.xinuse_got = 0;
    s.frame_diff = 0;
    marked = true;
    plv_trampoline(&s);
    marked = false;

    for (int i = 0; i < general_count; ++i)
        if ((classes & convention_registers) && s.got[i] != s.fill[i]) {
            seen.registers |= 1 << i;
            seen.broken |= convention_registers;
            seen.entry[i][0] = s.fill[i];
            seen.returned[i][0] = s.got[i];
        }
    for (int j = 0; j < vector_count; ++j) {
        const int i = 8 + j;
        const std::uint64_t *want = &s.xmm_fill[2 * j], *got = &s.xmm_got[2 * j];
        if ((classes & convention_vector_registers) && (want[0] != got[0] || want[1] != got[1])) {
            seen.registers |= 1 << i;
            seen.broken |= convention_vector_registers;
            seen.entry[i][0] = want[0];
            seen.entry[i][1] = want[1];
            seen.returned[i][0] = got[0];
            seen.returned[i][1] = got[1];
        }
    }
    if ((classes & convention_stack_pointer) && (s.got_rsp != s.saved_rsp || s.frame_diff)) {
        seen.broken |= convention_stack_pointer;
        seen.stack_moved = (long long)(s.got_rsp - s.saved_rsp);
        seen.stack_entry = s.saved_rsp;
        seen.stack_returned = s.got_rsp;
        seen.frame_written = s.frame_diff != 0;
    }
    if ((classes & convention_direction_flag) && (s.got_flags & direction_flag))
        seen.broken |= convention_direction_flag;
    seen.x87_tags = s.ftw_got;
    if ((classes & convention_x87_stack) && s.ftw_got != 0xffff)
        seen.broken |= convention_x87_stack;
    seen.x87_control_entry = s.fcw_entry;
    seen.x87_control_returned = s.fcw_got;
    if ((classes & convention_x87_control) && s.fcw_got != s.fcw_entry)
        seen.broken |= convention_x87_control;
    seen.mxcsr_entry = s.mxcsr_entry;
    seen.mxcsr_returned = s.mxcsr_got;
    if ((classes & convention_mxcsr) && ((s.mxcsr_got ^ s.mxcsr_entry) & mxcsr_control))
        seen.broken |= convention_mxcsr;
    seen.upper_in_use = s.xinuse_got & upper_state;
    if ((classes & convention_upper_vectors) && seen.upper_in_use)
        seen.broken |= convention_upper_vectors;
    return seen;
}

void end_checked_call()
{
    if (!marked)
        return;
    marked = false;
    const trampoline_state& s = state;
    asm volatile("cld\n\temms\n\tfnclex\n\tfldcw %0\n\tldmxcsr %1" ::"m"(s.fcw_entry),
                 "m"(s.mxcsr_entry));
    if (processor().avx)
        asm volatile("vzeroupper");
}

// Reads the stack the trampoline left, which after a jump out may be another
// frame's, poisoned or not: read as the processor reads it.
__attribute__((no_sanitize("address"))) bool inside_checked_call(std::uintptr_t sp, bool at_fault)
{
    if (!marked)
        return false;
    const trampoline_state& s = state;
    if (at_fault ? sp > s.saved_rsp + 8 : sp >= s.saved_rsp)
        return false;
    if (!s.return_address)
        return true;
    const auto* at = reinterpret_cast<const volatile std::uint64_t*>(s.saved_rsp);
    if (!at_fault && at[-1] != s.return_address)
        return false;
    for (int i = 0; i < TS_TOKEN_WORDS; ++i)
        if (at[TS_TOKEN_OFFSET / 8 + i] != s.token)
            return false;
    if (at_fault)
        return true;
    // The frame is whole: still, a frame after a jump out may hold the same
    // bytes where it left them unwritten. The walk of the frames decides
    // where it reaches an end; where it stops short (a routine without
    // unwind information), the frame's marks stand.
    frame_search search{s.return_address, false};
    const _Unwind_Reason_Code end = _Unwind_Backtrace(look_at_frame, &search);
    return search.found || end != _URC_END_OF_STACK;
}

bool checked_call_marked() { return marked; }
