// The system-neutral half of guarded memory: the layout of a block and its
// guard regions, and the opening of a guard page from a fault handler.
#include "guard_pages.h"

#include <atomic>
#include <cstring>

#include "guard_system.h"

namespace {

// Lays out blocks between inaccessible pages and turns a touch of such a page into a record in its
// block, after which the access can go on. allocate_guarded and, if wanted, guard_rows set the
// protection. Around each call, open_call resets the blocks' records and publishes them in a table
// shared by the threads, and close_call withdraws them and shuts the opened pages. In between, a
// fault handler passes the address to open_guard, which looks for its block. A thread's calls
// belong between begin_watching and end_watching.
constexpr std::size_t guard_pages_each_side = 16;  // far enough to tell one buffer from the next

// The blocks every thread watches now: a fault handler on a thread the
// routine started finds them here.
constexpr int most_watches = 64;
std::atomic<const watch_list*> watches[most_watches];

// The order of first touches, over every block.
std::atomic<std::uint64_t> touches{0};

// Whether this thread watches.
thread_local bool watching = false;

bool open_in(guarded_block& b, const std::uint8_t* a, memory_access access)
{
    if (!in_guard(b, a))
        return false;
    const std::size_t g = guard_bytes(), page = page_size();
    auto* p = const_cast<std::uint8_t*>(b.base - g) + std::size_t(a - (b.base - g)) / page * page;
    // One opener at a time; a thread that finds the page open repeats its access.
    while (__atomic_exchange_n(&b.opening, 1, __ATOMIC_ACQUIRE))
        ;
    bool done = false;
    for (int i = 0; i < b.opened_count; ++i)
        done = done || b.opened[i] == p;
    if (!done && b.opened_count < guarded_block::most_opened && set_accessible(p, page, true)) {
        std::memset(p, b.poison, page);
        b.opened[b.opened_count++] = p;
        done = true;
    }
    if (done && !b.touched) {
        b.touched_at = a;
        b.access = access;
        b.touched_when = touches.fetch_add(1, std::memory_order_relaxed) + 1;
        b.touched = true;
    }
    __atomic_store_n(&b.opening, 0, __ATOMIC_RELEASE);
    return done;
}

}  // namespace

bool in_guard(const guarded_block& b, const void* address)
{
    if (!b.guarded || !b.base)
        return false;
    const auto* a = static_cast<const std::uint8_t*>(address);
    const std::size_t g = guard_bytes(), page = page_size();
    const bool before = a >= b.base - g && a < b.base;
    const bool after = a >= b.base + b.size && a < b.base + b.size + g;
    // The pitch is tested first, since a remainder by 0 is undefined.
    const bool inside = b.row_guard_pitch && a >= b.base && a < b.base + b.size &&
                        std::size_t(a - b.base) % b.row_guard_pitch >= b.row_guard_pitch - page;
    return before || after || inside;
}

std::size_t guard_bytes() { return guard_pages_each_side * page_size(); }

bool begin_watching()
{
    if (watching || !start_system_watch())
        return false;
    watching = true;
    return true;
}

void end_watching()
{
    if (!watching)
        return;
    stop_system_watch();
    watching = false;
}

bool allocate_guarded(std::size_t bytes, bool guarded, guarded_block& block)
{
    const std::size_t page = page_size();
    block = guarded_block{};
    // Keeps the rounding and the added sides below from wrapping round.
    if (bytes > SIZE_MAX / 2)
        return false;
    // With 4096-byte pages, 5000 bytes become 9095 / 4096 = 2 pages, 8192 bytes.
    block.size = (bytes + page - 1) / page * page;
    if (block.size == 0)
        block.size = page;
    // Unguarded, a page of accessible margin on each side takes the guards' place.
    const std::size_t side = guarded ? guard_bytes() : page;
    std::uint8_t* start = map_pages(block.size + 2 * side);
    if (!start)
        return false;
    block.base = start + side;
    block.guarded = guarded;
    block.margin = guarded ? 0 : page;
    // The block's fields are filled in by now, so that free_guarded can work out the whole mapping
    // if protecting a side fails.
    if (guarded && (!set_accessible(start, side, false) ||
                    !set_accessible(block.base + block.size, side, false))) {
        free_guarded(block);
        return false;
    }
    return true;
}

void free_guarded(guarded_block& block)
{
    if (!block.base)
        return;
    const std::size_t side = block.guarded ? guard_bytes() : block.margin;
    unmap_pages(block.base - side, block.size + 2 * side);
    block = guarded_block{};
}

void close_guards(guarded_block& b)
{
    for (int i = 0; i < b.opened_count; ++i)
        set_accessible(b.opened[i], page_size(), false);
}

bool guard_rows(guarded_block& b, std::size_t pitch)
{
    const std::size_t page = page_size();
    if (!b.guarded || pitch <= page || pitch % page)
        return false;
    // With 4096-byte pages, a pitch of 12288 and a size of 24576, only the page at 8192 is closed:
    // the one at 20480 ends the block.
    for (std::size_t at = pitch - page; at + page < b.size; at += pitch)
        if (!set_accessible(b.base + at, page, false))
            return false;
    b.row_guard_pitch = pitch;
    return true;
}

bool open_guard(const watch_list* mine, const void* address, memory_access access)
{
    const auto* a = static_cast<const std::uint8_t*>(address);
    for (int i = 0; mine && i < mine->count; ++i)
        if (open_in(*mine->blocks[i], a, access))
            return true;
    for (auto& w : watches) {
        const watch_list* list = w.load(std::memory_order_acquire);
        if (!list || list == mine)
            continue;
        for (int i = 0; i < list->count; ++i)
            if (open_in(*list->blocks[i], a, access))
                return true;
    }
    return false;
}

void register_watch(const watch_list* list)
{
    for (auto& w : watches) {
        // Set anew for each slot, because a failed exchange overwrites it with the slot's value.
        const watch_list* none = nullptr;
        if (w.compare_exchange_strong(none, list, std::memory_order_release))
            return;
    }
    // Full: the thread's own handler still finds its blocks.
}

void unregister_watch(const watch_list* list)
{
    // A list that is in no slot, because the table was full or it was withdrawn before, matches
    // nothing and is left as it is.
    for (auto& w : watches) {
        const watch_list* mine = list;
        if (w.compare_exchange_strong(mine, nullptr, std::memory_order_release))
            return;
    }
}

void open_call(watch_list& list, guarded_block* const* blocks, int count)
{
    list.count = count < most_watched ? count : most_watched;
    for (int i = 0; i < list.count; ++i) {
        list.blocks[i] = blocks[i];
        blocks[i]->touched = false;
        blocks[i]->opened_count = 0;
    }
    register_watch(&list);
}

void close_call(watch_list& list)
{
    // Withdrawn before the pages are closed, so that later lookups in the table no longer reach
    // these blocks.
    unregister_watch(&list);
    for (int i = 0; i < list.count; ++i)
        close_guards(*list.blocks[i]);
}
