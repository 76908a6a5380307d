// interrupts.h on Windows.
#include "interrupts.h"

#include <csignal>
#include <cstdlib>
#include <initializer_list>

#include <windows.h>

namespace {

// The C runtime runs an interrupt's handler on a thread of its own: holding
// interrupts back is holding this lock, which the handler takes first.
SRWLOCK interrupt_lock = SRWLOCK_INIT;
void (*interrupt_handler)(int) = nullptr;

void on_interrupt(int sig)
{
    AcquireSRWLockExclusive(&interrupt_lock);
    interrupt_handler(sig);
}

}  // namespace

void catch_interrupts(void (*handler)(int))
{
    interrupt_handler = handler;
    for (int sig : {SIGINT, SIGTERM, SIGBREAK})
        if (std::signal(sig, on_interrupt) == SIG_IGN)
            std::signal(sig, SIG_IGN);
}

void stop_catching_interrupts() { SetConsoleCtrlHandler(nullptr, TRUE); }

void hold_interrupts() { AcquireSRWLockExclusive(&interrupt_lock); }

void release_interrupts() { ReleaseSRWLockExclusive(&interrupt_lock); }

void keep_interrupts_off_this_thread() {}

void fail_writes_past_file_size_limit() {}

void die_of_signal(int)
{
    // The handler runs on a thread of its own: ending the process from there
    // through the runtime's exit, while the main thread may be exiting too,
    // can leave both waiting on each other. TerminateProcess ends every thread
    // at once, with status 3, what the default action of an interrupt gives.
    TerminateProcess(GetCurrentProcess(), 3);
    std::_Exit(3);
}
