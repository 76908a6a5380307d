/*
 * Uses mmap and mprotect to place bytes against an inaccessible page, and reads signal handling
 * state without changing it, so that two snapshots can be compared.
 */
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include "on_this_system.h"

std::size_t system_page_size() { return std::size_t(sysconf(_SC_PAGESIZE)); }

page_end_bytes::page_end_bytes(std::size_t count)
{
    const std::size_t page = system_page_size();
    // Rounds count up to whole pages and adds the inaccessible one: with 4096-byte pages, 5000
    // bytes take 3 pages, and bytes starts at offset 3192.
    mapped = ((count + page - 1) / page + 1) * page;
    mapping = static_cast<unsigned char*>(
        mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(mapping + mapped - page, page, PROT_NONE);
    bytes = mapping + mapped - page - count;
}

page_end_bytes::~page_end_bytes() { munmap(mapping, mapped); }

process_handlers handlers_now()
{
    process_handlers h;
    for (const int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT, SIGUSR1, SIGXCPU}) {
        struct sigaction now {};
        // A null new action makes this a pure query.
        sigaction(sig, nullptr, &now);
        h.seen.push_back(reinterpret_cast<std::uintptr_t>(now.sa_handler));
        h.seen.push_back(std::uintptr_t(now.sa_flags & SA_SIGINFO));
    }
    stack_t stack{};
    sigaltstack(nullptr, &stack);
    h.seen.push_back(reinterpret_cast<std::uintptr_t>(stack.ss_sp));
    h.seen.push_back(std::uintptr_t(stack.ss_flags));
    return h;
}
