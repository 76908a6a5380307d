// Guarded memory and watched calls on POSIX systems: mmap and mprotect, one
// handler for SIGSEGV, SIGBUS, SIGILL and SIGFPE on an alternate stack of the
// library's own, and sigsetjmp/siglongjmp to end a call that cannot go on.
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <csetjmp>
#include <cstring>
#include <mutex>

#include "checked_call.h"
#include "guard_pages.h"
#include "guard_system.h"
#include "plorvane/result.h"

namespace {

constexpr int caught[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr int caught_count = sizeof caught / sizeof caught[0];
constexpr std::size_t alternate_stack_bytes = 256 * 1024;  // room for a sanitizer's report too
constexpr std::uintptr_t stack_reach =
    64 * 1024;  // a touch this near the stack pointer overflowed it

// The handlers that were there before the first watching thread, restored
// after the last; users counts the watching threads.
std::mutex install_lock;
int users = 0;
struct sigaction before[caught_count];

// A thread's watching. Plain data, so that a handler reads it with no call.
struct thread_watch {
    void* alternate;       // our alternate stack, or nullptr
    stack_t before_stack;  // the thread's alternate stack before
    bool in_call;
    bool ends_on_fault;  // a routine runs
    watch_list list;
    call_fault fault;
    sigjmp_buf landing;
};
thread_local thread_watch current;

std::uintptr_t stack_pointer(const void* context)
{
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return std::uintptr_t(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return std::uintptr_t(uc->uc_mcontext.sp);
#else
    (void)uc;
    return 0;
#endif
}

// Whether the faulting access wrote, as the processor says, where it says.
int access_of(const void* context)
{
#if defined(__x86_64__) && defined(REG_ERR)
    const auto* uc = static_cast<const ucontext_t*>(context);
    return uc->uc_mcontext.gregs[REG_ERR] & 2 ? 2 : 1;
#else
    (void)context;
    return 0;
#endif
}

int index_of(int sig)
{
    for (int i = 0; i < caught_count; ++i)
        if (caught[i] == sig)
            return i;
    return 0;
}

// What the signal says of the fault that ended a call.
call_fault fault_of(int sig, const siginfo_t* info, const void* context)
{
    call_fault f;
    f.signal = sig;
    f.access = access_of(context);
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (info->si_code <= 0) {  // sent by kill, raise, tgkill or sigqueue
        f.kind = PLV_FAULT_RAISED;
        f.access = 0;
        return f;
    }
    switch (sig) {
    case SIGILL:
        f.kind = PLV_FAULT_ILLEGAL;
        f.access = 0;
        return f;
    case SIGFPE:
        f.kind = info->si_code == FPE_INTDIV ? PLV_FAULT_DIVIDE : PLV_FAULT_ARITHMETIC;
        f.access = 0;
        return f;
    case SIGBUS:
        f.kind = info->si_code == BUS_ADRALN ? PLV_FAULT_MISALIGNED : PLV_FAULT_BUS;
        break;
    default:
        if (info->si_code == SI_KERNEL) {  // a general-protection fault: no address
            f.kind = PLV_FAULT_NO_ADDRESS;
            f.access = 0;
            return f;
        }
        f.kind = PLV_FAULT_OUTSIDE;
        if (const std::uintptr_t sp = stack_pointer(context);
            sp && address + stack_reach >= sp && address < sp + stack_reach)
            f.kind = PLV_FAULT_STACK;
        break;
    }
    f.address = address;
    f.has_address = true;
    return f;
}

// Whoever handled the signal before (a sanitizer's handler, or the default,
// which ends the process) takes it.
void pass_on(int sig, siginfo_t* info, void* context)
{
    const struct sigaction& was = before[index_of(sig)];
    if (was.sa_flags & SA_SIGINFO) {
        was.sa_sigaction(sig, info, context);
    } else if (was.sa_handler == SIG_DFL || was.sa_handler == SIG_IGN) {
        signal(sig, SIG_DFL);
        if (info->si_code <= 0)
            raise(sig);  // delivered when this handler returns
        // A fault repeats when the handler returns, and ends the process.
    } else {
        was.sa_handler(sig);
    }
}

void on_fault(int sig, siginfo_t* info, void* context)
{
    thread_watch& w = current;
    // In a routine's call: this thread runs one, and the stack pointer lies
    // in it (not in code a routine jumped back to).
    const std::uintptr_t sp = stack_pointer(context);
    const bool in_call = w.in_call && (sp == 0 || inside_checked_call(sp, true));
    const bool raised = info->si_code <= 0;
    if (!raised && (sig == SIGSEGV || sig == SIGBUS) &&
        open_guard(in_call ? &w.list : nullptr, info->si_addr, access_of(context)))
        return;  // the access repeats on the opened page
    if (!in_call || !w.ends_on_fault) {
        pass_on(sig, info, context);
        return;
    }
    w.fault = fault_of(sig, info, context);
    w.in_call = false;
    siglongjmp(w.landing, 1);
}

void install()
{
    std::lock_guard<std::mutex> hold(install_lock);
    if (users++ > 0)
        return;
    struct sigaction wanted {};
    wanted.sa_sigaction = on_fault;
    wanted.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&wanted.sa_mask);
    for (int i = 0; i < caught_count; ++i)
        sigaction(caught[i], &wanted, &before[i]);
}

void uninstall()
{
    std::lock_guard<std::mutex> hold(install_lock);
    if (--users > 0)
        return;
    for (int i = 0; i < caught_count; ++i)
        sigaction(caught[i], &before[i], nullptr);
}

// A noinline frame between the landing and the routine.
__attribute__((noinline)) void call_below(void (*fn)(void*), void* arg)
{
    current.in_call = true;
    fn(arg);
    asm volatile("" ::: "memory");
}

}  // namespace

std::size_t page_size()
{
    static const std::size_t size = std::size_t(sysconf(_SC_PAGESIZE));
    return size;
}

std::uint8_t* map_pages(std::size_t total)
{
    void* p = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
}

void unmap_pages(std::uint8_t* start, std::size_t total) { munmap(start, total); }

bool set_accessible(std::uint8_t* start, std::size_t bytes, bool accessible)
{
    return mprotect(start, bytes, accessible ? PROT_READ | PROT_WRITE : PROT_NONE) == 0;
}

bool start_system_watch()
{
    thread_watch& w = current;
    // An alternate stack of the library's own, so that a stack overflow is
    // handled too; the thread's own is put back after.
    void* stack = mmap(nullptr, alternate_stack_bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (stack == MAP_FAILED)
        return false;
    stack_t ours{};
    ours.ss_sp = stack;
    ours.ss_size = alternate_stack_bytes;
    if (sigaltstack(&ours, &w.before_stack) != 0) {
        munmap(stack, alternate_stack_bytes);
        return false;
    }
    w.alternate = stack;
    w.in_call = false;
    install();
    return true;
}

void stop_system_watch()
{
    thread_watch& w = current;
    unregister_watch(&w.list);
    uninstall();
    w.in_call = false;
    stack_t restore = w.before_stack;
    if (restore.ss_flags & SS_DISABLE) {
        restore = stack_t{};
        restore.ss_flags = SS_DISABLE;
    }
    sigaltstack(&restore, nullptr);
    munmap(w.alternate, alternate_stack_bytes);
    w.alternate = nullptr;
}

call_fault call_watched(guarded_block* const* blocks, int count, void (*fn)(void*), void* arg,
                        bool ends_on_fault)
{
    thread_watch& w = current;
    w.ends_on_fault = ends_on_fault;
    w.fault = call_fault{};
    open_call(w.list, blocks, count);
    if (sigsetjmp(w.landing, 1) == 0) {
        call_below(fn, arg);
    }
    w.in_call = false;
    asm volatile("" ::: "memory");
    end_checked_call();
    close_call(w.list);
    return w.fault;
}

void stop_call()
{
    thread_watch& w = current;
    if (!w.in_call)
        return;
    w.fault = call_fault{};
    w.fault.kind = stopped_call;
    w.in_call = false;
    siglongjmp(w.landing, 1);
}
