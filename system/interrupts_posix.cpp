// interrupts.h on POSIX systems.
#include "interrupts.h"

#include <csignal>

#include <pthread.h>
#include <unistd.h>

namespace {

// The signals that end a process by default and that a handler can catch.
constexpr int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM, SIGTERM,
                                  SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

}  // namespace

void catch_interrupts(void (*handler)(int))
{
    for (int sig : ending_signals) {
        struct sigaction now {};
        if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN)
            continue;
        struct sigaction wanted {};
        wanted.sa_handler = handler;
        sigemptyset(&wanted.sa_mask);
        // Other interrupts wait while the handler runs; this one can end it.
        for (int other : ending_signals)
            sigaddset(&wanted.sa_mask, other);
        sigdelset(&wanted.sa_mask, sig);
        wanted.sa_flags = SA_NODEFER;
        sigaction(sig, &wanted, nullptr);
    }
}

void stop_catching_interrupts() {}

void fail_writes_past_file_size_limit() { std::signal(SIGXFSZ, SIG_IGN); }

namespace {

sigset_t interrupts()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ending_signals)
        sigaddset(&set, sig);
    return set;
}

}  // namespace

void hold_interrupts()
{
    const sigset_t set = interrupts();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void release_interrupts()
{
    const sigset_t set = interrupts();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void keep_interrupts_off_this_thread()
{
    const sigset_t set = interrupts();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void die_of_signal(int sig)
{
    std::signal(sig, SIG_DFL);
    std::raise(sig);  // not blocked (SA_NODEFER): the default action ends the process here
    _exit(128 + sig);
}
