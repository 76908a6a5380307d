// Guarded memory and watched calls on Windows: VirtualAlloc and
// VirtualProtect, a vectored exception handler, and a landing point in the
// library that a call which cannot go on is resumed at (the handler points
// the thread's context at it; it jumps back to the call with
// __builtin_longjmp, which unwinds nothing).
#include <malloc.h>
#include <windows.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "checked_call.h"
#include "guard_pages.h"
#include "guard_system.h"

namespace {

std::mutex install_lock;
int users = 0;
PVOID handler = nullptr;

struct thread_watch {
    bool in_call;
    bool ends_on_fault;
    const void* call_frame;  // call_below's, below which the landing runs
    bool overflowed;         // the stack's guard page is to be put back
    watch_list list;
    call_fault fault;
    void* landing[5];  // __builtin_setjmp's buffer
};
thread_local thread_watch current;

[[noreturn]] __attribute__((noinline)) void land() { __builtin_longjmp(current.landing, 1); }

call_fault fault_of(const EXCEPTION_RECORD* r)
{
    call_fault f;
    switch (r->ExceptionCode) {
    case EXCEPTION_ILLEGAL_INSTRUCTION: {
        // ud2 (0f 0b), the trap compilers emit, named as what it is.
        const auto* at = static_cast<const unsigned char*>(r->ExceptionAddress);
        f.kind = at && at[0] == 0x0f && at[1] == 0x0b ? call_trap : call_illegal;
        return f;
    }
    case EXCEPTION_PRIV_INSTRUCTION:
        f.kind = call_illegal;
        return f;
    case EXCEPTION_BREAKPOINT:
        f.kind = call_breakpoint;
        return f;
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
        f.kind = call_divide;
        return f;
    case EXCEPTION_INT_OVERFLOW:
        f.kind = call_arithmetic;
        return f;
    case EXCEPTION_STACK_OVERFLOW:
        f.kind = call_stack;
        return f;
    case EXCEPTION_DATATYPE_MISALIGNMENT:
        f.kind = call_misaligned;
        return f;
    default:
        break;
    }
    // An access violation: a general-protection fault gives no address (or,
    // under Wine, all ones).
    const ULONG_PTR kind = r->NumberParameters >= 2 ? r->ExceptionInformation[0] : 2;
    f.access = kind == 0 ? access_reading : kind == 1 ? access_writing : access_unknown;
    const ULONG_PTR at = r->NumberParameters >= 2 ? r->ExceptionInformation[1] : 0;
    if (r->NumberParameters < 2 || at == ~ULONG_PTR(0)) {
        f.kind = call_no_address;
        f.access = access_unknown;
        if (r->ExceptionAddress)
            std::memcpy(f.code, r->ExceptionAddress, sizeof f.code);
        return f;
    }
    f.kind = call_outside;
    f.address = at;
    f.has_address = true;
    return f;
}

bool ends_a_call(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_BREAKPOINT:
        return true;
    default:
        return false;
    }
}

LONG CALLBACK on_exception(EXCEPTION_POINTERS* e)
{
    const EXCEPTION_RECORD* r = e->ExceptionRecord;
    if (!ends_a_call(r->ExceptionCode))
        return EXCEPTION_CONTINUE_SEARCH;
    thread_watch& w = current;
    const DWORD64 sp = e->ContextRecord->Rsp;
    const bool in_call = w.in_call && inside_checked_call(std::uintptr_t(sp), true);
    if (r->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && r->NumberParameters >= 2) {
        const ULONG_PTR kind = r->ExceptionInformation[0];
        const memory_access access = kind == 0   ? access_reading
                                     : kind == 1 ? access_writing
                                                 : access_unknown;
        if (open_guard(in_call ? &w.list : nullptr,
                       reinterpret_cast<const void*>(r->ExceptionInformation[1]), access))
            return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (!in_call || !w.ends_on_fault)
        return EXCEPTION_CONTINUE_SEARCH;
    w.fault = fault_of(r);
    w.overflowed = r->ExceptionCode == EXCEPTION_STACK_OVERFLOW;
    w.in_call = false;
    // Resume at the landing, on the stack just below the call's frame (the
    // routine's frames, which are given up), as a call would enter it.
    const DWORD64 below = (reinterpret_cast<DWORD64>(w.call_frame) - 512) & ~DWORD64(15);
    e->ContextRecord->Rsp = below - 8;
    e->ContextRecord->Rip = reinterpret_cast<DWORD64>(&land);
    return EXCEPTION_CONTINUE_EXECUTION;
}

// abort() and a failed assert() raise SIGABRT through the C runtime, which
// ends the process after its handler: the routine's is a finding, landed
// from the handler; anyone else's goes to the handler before.
using crt_handler = void (*)(int);
crt_handler abort_before = SIG_DFL;

void on_abort(int sig)
{
    std::signal(SIGABRT, on_abort);  // the runtime resets it before each call
    thread_watch& w = current;
    if (w.in_call && w.ends_on_fault &&
        inside_checked_call(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)))) {
        w.fault = call_fault{};
        w.fault.kind = call_raised;
        w.fault.signal = sig;
        w.in_call = false;
        land();
    }
    if (abort_before != SIG_DFL && abort_before != SIG_IGN && abort_before != SIG_ERR) {
        abort_before(sig);
        return;
    }
    std::signal(SIGABRT, abort_before == SIG_IGN ? SIG_IGN : SIG_DFL);
    std::raise(sig);
}

void install()
{
    std::lock_guard<std::mutex> hold(install_lock);
    if (users++ == 0) {
        handler = AddVectoredExceptionHandler(1, on_exception);
        abort_before = std::signal(SIGABRT, on_abort);
    }
}

void uninstall()
{
    std::lock_guard<std::mutex> hold(install_lock);
    if (--users == 0 && handler) {
        RemoveVectoredExceptionHandler(handler);
        handler = nullptr;
        std::signal(SIGABRT, abort_before == SIG_ERR ? SIG_DFL : abort_before);
    }
}

__attribute__((noinline)) void call_below(void (*fn)(void*), void* arg)
{
    char frame_mark = 0;
    current.call_frame = &frame_mark;
    current.in_call = true;
    fn(arg);
    asm volatile("" ::: "memory");
}

}  // namespace

const char* signal_name(int sig)
{
    switch (sig) {
    case SIGABRT:
        return "SIGABRT";
    case SIGSEGV:
        return "SIGSEGV";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return nullptr;
    }
}

namespace {

void (*exit_reporter)(int status) = nullptr;

void on_process_exit()
{
    if (current.in_call && exit_reporter &&
        inside_checked_call(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0))))
        exit_reporter(-1);
}

}  // namespace

void watch_exits(void (*reporter)(int status))
{
    static std::once_flag once;
    std::call_once(once, [&] {
        exit_reporter = reporter;
        std::atexit(on_process_exit);
    });
}

std::size_t page_size()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

std::uint8_t* map_pages(std::size_t total)
{
    return static_cast<std::uint8_t*>(
        VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void unmap_pages(std::uint8_t* start, std::size_t) { VirtualFree(start, 0, MEM_RELEASE); }

bool set_accessible(std::uint8_t* start, std::size_t bytes, bool accessible)
{
    DWORD old = 0;
    return VirtualProtect(start, bytes, accessible ? PAGE_READWRITE : PAGE_NOACCESS, &old) != 0;
}

bool start_system_watch()
{
    // Room to handle a stack overflow on the thread's own stack.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
    current.in_call = false;
    install();
    return true;
}

void stop_system_watch()
{
    unregister_watch(&current.list);
    uninstall();
    current.in_call = false;
}

bool time_limits_kept() { return false; }

call_fault call_watched(guarded_block* const* blocks, int count, void (*fn)(void*), void* arg,
                        bool ends_on_fault, int)
{
    thread_watch& w = current;
    w.ends_on_fault = ends_on_fault;
    w.fault = call_fault{};
    w.overflowed = false;
    open_call(w.list, blocks, count);
    if (__builtin_setjmp(w.landing) == 0) {
        call_below(fn, arg);
    }
    w.in_call = false;
    asm volatile("" ::: "memory");
    end_checked_call();
    if (w.overflowed)
        _resetstkoflw();  // the stack's guard page, used up by the overflow
    close_call(w.list);
    return w.fault;
}

void stop_call(call_end how)
{
    thread_watch& w = current;
    if (!w.in_call)
        return;
    w.fault = call_fault{};
    w.fault.kind = how;
    w.in_call = false;
    __builtin_longjmp(w.landing, 1);
}
