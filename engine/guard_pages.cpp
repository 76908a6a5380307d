/*
 * Lays out each block in a single mapping, one page of room on either side of the usable pages,
 * and watches a short list of blocks for touches of those outer pages. A fault reaches take_fault
 * through the system's handler; it finds the page by address, notes the touch, and opens and
 * poisons the page so that the access can be repeated. Handlers receive no caller data, so the
 * list and the earlier handlers live in file-level variables. Blocks must stay allocated from
 * begin_watch to end_watch, because the list holds pointers to them.
 */
#include "guard_pages.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>
#endif

namespace {

constexpr int most_blocks = 4;
guarded_block* watched[most_blocks];
// Read by the fault handler, which can interrupt ordinary code, so the compiler must not cache or
// drop its loads and stores.
volatile int watched_count = 0;

// Relies on size being a whole number of pages: with 4096-byte pages and a size of 8192, the
// guards start at base - 4096 and base + 8192.
std::uint8_t* guard_of(const guarded_block& b, int which)
{
    return which == 0 ? b.base - page_size() : b.base + b.size;
}

void make_accessible(std::uint8_t* page, bool accessible);

// The block and guard page that address lies in, if any: opens it, records
// the touch. Called from the fault handler: no allocation, no locks.
bool take_fault(const void* address, int access)
{
    const auto* a = static_cast<const std::uint8_t*>(address);
    for (int i = 0; i < watched_count; ++i) {
        guarded_block& b = *watched[i];
        if (!b.guarded)
            continue;
        for (int which = 0; which < 2; ++which) {
            std::uint8_t* page = guard_of(b, which);
            // An opened page is already accessible, so a fault there has another cause; claiming
            // it would repeat the access without end.
            if (a < page || a >= page + page_size() || b.opened[which])
                continue;
            if (!b.touched) {
                b.touched = true;
                b.touched_at = a;
                b.access = access;
            }
            // Has to come before the memset, which would otherwise fault inside the handler.
            make_accessible(page, true);
            std::memset(page, b.poison, page_size());
            b.opened[which] = true;
            return true;
        }
    }
    return false;
}

#ifdef _WIN32

void make_accessible(std::uint8_t* page, bool accessible)
{
    DWORD old = 0;
    VirtualProtect(page, page_size(), accessible ? PAGE_READWRITE : PAGE_NOACCESS, &old);
}

PVOID handler = nullptr;

LONG CALLBACK on_exception(EXCEPTION_POINTERS* e)
{
    const EXCEPTION_RECORD* r = e->ExceptionRecord;
    if (r->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || r->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const ULONG_PTR kind = r->ExceptionInformation[0];
    // Windows reports 0 for a read and 1 for a write; anything else, such as a refused execution,
    // becomes 0.
    const int access = kind == 0 ? 1 : kind == 1 ? 2 : 0;
    return take_fault(reinterpret_cast<const void*>(r->ExceptionInformation[1]), access)
               ? EXCEPTION_CONTINUE_EXECUTION
               : EXCEPTION_CONTINUE_SEARCH;
}

#else

void make_accessible(std::uint8_t* page, bool accessible)
{
    mprotect(page, page_size(), accessible ? PROT_READ | PROT_WRITE : PROT_NONE);
}

struct sigaction before_segv, before_bus;

// Whether the faulting access wrote, as the processor says, where it says.
int access_of(void* context)
{
#if defined(__x86_64__) && defined(REG_ERR)
    const auto* uc = static_cast<const ucontext_t*>(context);
    // Bit 1 of the x86 page-fault error code is set when the access was a write.
    return uc->uc_mcontext.gregs[REG_ERR] & 2 ? 2 : 1;
#else
    (void)context;
    return 0;
#endif
}

void on_fault(int sig, siginfo_t* info, void* context)
{
    // Returning from the handler runs the faulting instruction again, now on an open page.
    if (take_fault(info->si_addr, access_of(context)))
        return;
    // Not a guard page: whoever handled the signal before (a sanitizer's
    // handler, or the default, which ends the process) takes it.
    const struct sigaction& before = sig == SIGSEGV ? before_segv : before_bus;
    if (before.sa_flags & SA_SIGINFO) {
        before.sa_sigaction(sig, info, context);
    } else if (before.sa_handler == SIG_DFL || before.sa_handler == SIG_IGN) {
        sigaction(sig, &before, nullptr);  // the access repeats, and ends the process
    } else {
        before.sa_handler(sig);
    }
}

#endif

}  // namespace

std::size_t page_size()
{
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    static const std::size_t size = std::size_t(sysconf(_SC_PAGESIZE));
    return size;
#endif
}

bool allocate_guarded(std::size_t bytes, bool guarded, guarded_block& block)
{
    const std::size_t page = page_size();
    // Clears the poison too, so a caller sets it after this call, and frees any earlier memory of
    // the block before it.
    block = guarded_block{};
    // With 4096-byte pages, 5000 bytes give (5000 + 4095) / 4096 = 2 pages, 8192 bytes; 0 bytes
    // give 0, raised to one page below.
    block.size = (bytes + page - 1) / page * page;
    if (block.size == 0)
        block.size = page;
    // The outer pages are there even when unguarded, so free_guarded can step back one page from
    // base in either case.
    const std::size_t total = block.size + 2 * page;
#ifdef _WIN32
    auto* start = static_cast<std::uint8_t*>(
        VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!start)
        return false;
#else
    void* mapped = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return false;
    auto* start = static_cast<std::uint8_t*>(mapped);
#endif
    block.base = start + page;
    block.guarded = guarded;
    if (guarded) {
        make_accessible(guard_of(block, 0), false);
        make_accessible(guard_of(block, 1), false);
    }
    return true;
}

void free_guarded(guarded_block& block)
{
    if (!block.base)
        return;
#ifdef _WIN32
    // MEM_RELEASE demands a size of 0 and the address VirtualAlloc returned, which is one page
    // before base.
    VirtualFree(block.base - page_size(), 0, MEM_RELEASE);
#else
    munmap(block.base - page_size(), block.size + 2 * page_size());
#endif
    block = guarded_block{};
}

void begin_watch(guarded_block* const* blocks, int count)
{
    // Keeps the list empty for the handler while its entries are being replaced.
    watched_count = 0;
    for (int i = 0; i < count && i < most_blocks; ++i) {
        blocks[i]->touched = false;
        blocks[i]->opened[0] = blocks[i]->opened[1] = false;
        watched[i] = blocks[i];
    }
    // Blocks past most_blocks are not watched.
    watched_count = count < most_blocks ? count : most_blocks;
#ifdef _WIN32
    // The 1 puts this handler ahead of the vectored handlers already registered.
    handler = AddVectoredExceptionHandler(1, on_exception);
#else
    struct sigaction wanted {};
    wanted.sa_sigaction = on_fault;
    // SA_NODEFER leaves the signal unblocked while on_fault runs, so a further fault in an earlier
    // handler it calls is still delivered.
    wanted.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&wanted.sa_mask);
    sigaction(SIGSEGV, &wanted, &before_segv);
    sigaction(SIGBUS, &wanted, &before_bus);
#endif
}

void end_watch()
{
#ifdef _WIN32
    if (handler)
        RemoveVectoredExceptionHandler(handler);
    handler = nullptr;
#else
    sigaction(SIGSEGV, &before_segv, nullptr);
    sigaction(SIGBUS, &before_bus, nullptr);
#endif
    // Closed pages can no longer be read, so checks through guard_page belong before end_watch.
    for (int i = 0; i < watched_count; ++i)
        for (int which = 0; which < 2; ++which)
            if (watched[i]->opened[which])
                make_accessible(guard_of(*watched[i], which), false);
    watched_count = 0;
}

const std::uint8_t* guard_page(const guarded_block& block, bool after)
{
    return guard_of(block, after ? 1 : 0);
}
