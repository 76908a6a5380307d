// Guarded memory and watched calls on POSIX systems: mmap and mprotect, one
// handler on an alternate stack of the library's own for the faults
// (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP), SIGABRT, and every signal that
// ends the process by default and is left at its default, and
// sigsetjmp/siglongjmp to end a call that cannot go on. A signal is the
// routine's when its call runs on the thread it is delivered to and it is a
// fault of its own or one it raised (raise, abort, kill of its own process);
// one sent by another process keeps its meaning.
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "checked_call.h"
#include "guard_pages.h"
#include "guard_system.h"

namespace {

// The faults, always caught: the handler before takes those not a routine's.
constexpr int faults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};
// The signal a call's time limit ends it with: its timer's, told by its
// value; any other goes to the handler before.
constexpr int time_signal = SIGXCPU;
constexpr int fault_count = sizeof faults / sizeof faults[0];
// The other signals that end a process by default: caught where they are at
// their default, so that one the routine raises is a finding.
constexpr int ending[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1,   SIGUSR2,
                          SIGPIPE,   SIGALRM, SIGTERM, SIGSTKFLT, SIGXFSZ,
                          SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
constexpr int ending_count = sizeof ending / sizeof ending[0];
constexpr int most_caught = fault_count + ending_count + 64;  // and the real-time ones
constexpr std::size_t alternate_stack_bytes = 256 * 1024;     // room for a sanitizer's report too
constexpr std::uintptr_t stack_reach =
    64 * 1024;  // a touch this near the stack pointer overflowed it

// Whether a fault at address is the stack's own growth past its end: it lies
// within reach of the stack pointer sp (0: not known).
bool by_the_stack(std::uintptr_t address, std::uintptr_t sp)
{
    return sp && address + stack_reach >= sp && address < sp + stack_reach;
}

// The handlers that were there before the first watching thread, restored
// after the last; users counts the watching threads.
std::mutex install_lock;
int users = 0;
int caught[most_caught];
int caught_count = 0;
struct sigaction before[most_caught];

// A thread's watching. Plain data, so that a handler reads it with no call.
struct thread_watch {
    void* alternate;       // our alternate stack, or nullptr
    stack_t before_stack;  // the thread's alternate stack before
    bool in_call;
    bool ends_on_fault;  // a routine runs
    watch_list list;
    call_fault fault;
    sigjmp_buf landing;
    sigset_t mask;  // the thread's before the call
    timer_t timer;  // the time limit's, made at its first use
    bool has_timer;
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

// The faulting instruction's address, where the processor is known.
std::uintptr_t instruction_of(const void* context)
{
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return std::uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#else
    (void)uc;
    return 0;
#endif
}

// Whether the faulting access wrote, as the processor says, where it says.
memory_access access_of(const void* context)
{
#if defined(__x86_64__) && defined(REG_ERR)
    const auto* uc = static_cast<const ucontext_t*>(context);
    return uc->uc_mcontext.gregs[REG_ERR] & 2 ? access_writing : access_reading;
#else
    (void)context;
    return access_unknown;
#endif
}

int index_of(int sig)
{
    for (int i = 0; i < caught_count; ++i)
        if (caught[i] == sig)
            return i;
    return 0;
}

bool is_fault(int sig)
{
    for (const int f : faults)
        if (f == sig)
            return true;
    return false;
}

// Raised by this process itself (raise, abort, kill, sigqueue), not by the
// processor or the kernel on its own, nor sent by another process.
bool raised_here(const siginfo_t* info) { return info->si_code <= 0 && info->si_pid == getpid(); }

// Whether the instruction at address is ud2 (0f 0b), the trap compilers emit.
bool is_ud2(const void* address)
{
    const auto* at = static_cast<const unsigned char*>(address);
    return at && at[0] == 0x0f && at[1] == 0x0b;
}

// What the signal says of the fault that ended a call.
call_fault fault_of(int sig, const siginfo_t* info, const void* context)
{
    call_fault f;
    f.signal = sig;
    f.access = access_of(context);
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (info->si_code <= 0) {  // sent by kill, raise, tgkill or sigqueue
        f.kind = call_raised;
        f.access = access_unknown;
        return f;
    }
    switch (sig) {
    case SIGILL:
        f.kind = info->si_code == ILL_ILLOPN && is_ud2(info->si_addr) ? call_trap : call_illegal;
        f.access = access_unknown;
        return f;
    case SIGTRAP:
        f.kind = call_breakpoint;
        f.access = access_unknown;
        return f;
    case SIGFPE:
        f.kind = info->si_code == FPE_INTDIV ? call_divide : call_arithmetic;
        f.access = access_unknown;
        return f;
    case SIGBUS:
        f.kind = info->si_code == BUS_ADRALN ? call_misaligned : call_bus;
        break;
    default:
        if (info->si_code == SI_KERNEL) {  // a general-protection fault: no address
            f.kind = call_no_address;
            f.access = access_unknown;
            if (const auto* at = reinterpret_cast<const std::uint8_t*>(instruction_of(context)))
                std::memcpy(f.code, at, sizeof f.code);
            return f;
        }
        f.kind = call_outside;
        if (by_the_stack(address, stack_pointer(context)))
            f.kind = call_stack;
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
    } else if (was.sa_handler == SIG_IGN) {
        // A fault that repeats spins: the default for those, else nothing.
        if (is_fault(sig) && info->si_code > 0)
            signal(sig, SIG_DFL);
    } else if (was.sa_handler == SIG_DFL) {
        signal(sig, SIG_DFL);
        // A fault of the processor repeats when the handler returns, and ends
        // the process; any other signal is raised again, delivered then.
        if (!(is_fault(sig) && info->si_code > 0 && sig != SIGABRT))
            raise(sig);
    } else {
        was.sa_handler(sig);
    }
}

void on_fault(int sig, siginfo_t* info, void* context)
{
    thread_watch& w = current;
    if (sig == time_signal && info->si_code == SI_TIMER && info->si_value.sival_ptr == &w) {
        // Expired as the call returned (the library's own code runs): no finding.
        if (!w.in_call || !w.ends_on_fault || !inside_checked_call(stack_pointer(context), true))
            return;
        w.fault = call_fault{};
        w.fault.kind = call_timeout;
        w.in_call = false;
        siglongjmp(w.landing, 1);
    }
    // In a routine's call: this thread runs one, and the stack pointer lies
    // in it (not in code a routine jumped back to).
    const std::uintptr_t sp = stack_pointer(context);
    const bool in_call = w.in_call && (sp == 0 || inside_checked_call(sp, true));
    const bool raised = info->si_code <= 0;
    // A touch by the stack's own growth (a stack overflow whose frames
    // stepped past the stack's guard into a guard page of ours, this
    // thread's or another's) is the overflow, never a buffer's touch: the
    // page stays closed, and no other thread's block is written.
    if (!raised && (sig == SIGSEGV || sig == SIGBUS) &&
        !by_the_stack(reinterpret_cast<std::uintptr_t>(info->si_addr), sp) &&
        open_guard(in_call ? &w.list : nullptr, info->si_addr, access_of(context)))
        return;  // the access repeats on the opened page
    // The routine's own: a fault of its instructions, or a signal it raised;
    // the kernel's others (Ctrl-C, a timer, a write to a closed pipe) and
    // another process's keep their meaning.
    const bool its_own = raised ? raised_here(info) : is_fault(sig);
    if (!in_call || !w.ends_on_fault || !its_own) {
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
    caught_count = 0;
    auto take = [&](int sig, bool only_at_default) {
        struct sigaction now {};
        for (int i = 0; i < caught_count; ++i)
            if (caught[i] == sig)
                return;
        if (caught_count == most_caught || sigaction(sig, nullptr, &now) != 0)
            return;
        if (only_at_default && ((now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_DFL))
            return;
        if (sigaction(sig, &wanted, &before[caught_count]) == 0)
            caught[caught_count++] = sig;
    };
    for (const int sig : faults)
        take(sig, false);
    take(time_signal, false);
    for (const int sig : ending)
        take(sig, true);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        take(sig, true);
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

const char* signal_name(int sig)
{
    static const struct {
        int number;
        const char* name;
    } names[] = {{SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"},
                 {SIGILL, "SIGILL"},   {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"},
                 {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},   {SIGUSR1, "SIGUSR1"},
                 {SIGSEGV, "SIGSEGV"}, {SIGUSR2, "SIGUSR2"}, {SIGPIPE, "SIGPIPE"},
                 {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"}, {SIGSTKFLT, "SIGSTKFLT"},
                 {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"}, {SIGVTALRM, "SIGVTALRM"},
                 {SIGPROF, "SIGPROF"}, {SIGIO, "SIGIO"},     {SIGPWR, "SIGPWR"},
                 {SIGSYS, "SIGSYS"}};
    for (const auto& n : names)
        if (n.number == sig)
            return n.name;
    if (sig >= SIGRTMIN && sig <= SIGRTMAX) {
        static thread_local char text[16];
        std::snprintf(text, sizeof text, "SIGRTMIN+%d", sig - SIGRTMIN);
        return text;
    }
    return nullptr;
}

namespace {

void (*exit_reporter)(int status) = nullptr;

// exit() called from inside a routine's call: the reporter says so and ends
// the process; from anywhere else, nothing.
void on_process_exit(int status, void*)
{
    if (current.in_call && exit_reporter &&
        inside_checked_call(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0))))
        exit_reporter(status);
}

}  // namespace

void watch_exits(void (*reporter)(int status))
{
    static std::once_flag once;
    std::call_once(once, [&] {
        exit_reporter = reporter;
#ifdef __GLIBC__
        on_exit(on_process_exit, nullptr);
#else
        std::atexit([] { on_process_exit(-1, nullptr); });
#endif
    });
}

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
    if (w.has_timer)
        timer_delete(w.timer);
    w.has_timer = false;
}

bool time_limits_kept() { return true; }

namespace {

// Arms this thread's timer for ms (0: disarms it). False where no timer can
// be made.
bool arm_time_limit(thread_watch& w, int ms)
{
    if (!w.has_timer) {
        if (!ms)
            return true;
        struct sigevent ev {};
        ev.sigev_notify = SIGEV_THREAD_ID;
        ev.sigev_signo = time_signal;
        ev.sigev_value.sival_ptr = &w;
        ev._sigev_un._tid = gettid();
        if (timer_create(CLOCK_MONOTONIC, &ev, &w.timer) != 0)
            return false;
        w.has_timer = true;
    }
    struct itimerspec when {};
    when.it_value.tv_sec = ms / 1000;
    when.it_value.tv_nsec = long(ms % 1000) * 1000000L;
    return timer_settime(w.timer, 0, &when, nullptr) == 0;
}

}  // namespace

call_fault call_watched(guarded_block* const* blocks, int count, void (*fn)(void*), void* arg,
                        bool ends_on_fault, int time_limit_ms)
{
    thread_watch& w = current;
    w.ends_on_fault = ends_on_fault;
    w.fault = call_fault{};
    open_call(w.list, blocks, count);
    // The signal mask as it was, however the call ended: a routine that
    // blocked a signal and returned, or a handler's mask after a fault.
    pthread_sigmask(SIG_SETMASK, nullptr, &w.mask);
    const bool timed = time_limit_ms > 0 && arm_time_limit(w, time_limit_ms);
    if (sigsetjmp(w.landing, 0) == 0) {
        call_below(fn, arg);
    }
    w.in_call = false;
    asm volatile("" ::: "memory");
    if (timed)
        arm_time_limit(w, 0);
    pthread_sigmask(SIG_SETMASK, &w.mask, nullptr);
    end_checked_call();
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
    siglongjmp(w.landing, 1);
}
