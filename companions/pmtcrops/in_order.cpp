#include "in_order.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "system/interrupts.h"

namespace {

// A worker's slot: the item it made last, until the calling thread took it.
struct slot {
    std::vector<std::uint8_t> bytes;
    failure problem;
    std::size_t index = 0;
    bool ready = false;
    std::condition_variable changed;  // ready set or cleared
};

// Makes and takes every item on the calling thread.
void run_here(std::size_t count, const make_item& make, const take_item& take)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < count; ++i) {
        const failure problem = make(i, bytes);
        take(i, bytes, problem);
    }
}

}  // namespace

void run_in_order(std::size_t count, unsigned workers, const make_item& make, const take_item& take)
{
    if (workers > count)
        workers = unsigned(count);
    if (workers <= 1)
        return run_here(count, make, take);
    std::vector<slot> slots(workers);
    std::mutex lock;
    // The workers start once it is known how many could be started (a thread
    // needs room for its stack, which a memory limit may not leave).
    std::condition_variable started;
    bool go = false;
    unsigned made = 0;
    // Worker w makes items w, w + made, ...; each waits for its slot to be
    // taken before it makes the next into it.
    auto work = [&](unsigned w) {
        keep_interrupts_off_this_thread();
        {
            std::unique_lock<std::mutex> held(lock);
            started.wait(held, [&] { return go; });
        }
        slot& mine = slots[w];
        for (std::size_t i = w; i < count; i += made) {
            {
                std::unique_lock<std::mutex> held(lock);
                mine.changed.wait(held, [&] { return !mine.ready; });
            }
            mine.problem = make(i, mine.bytes);
            mine.index = i;
            {
                std::lock_guard<std::mutex> held(lock);
                mine.ready = true;
            }
            mine.changed.notify_one();
        }
    };
    // Started with the interrupts held, the workers begin with them blocked.
    std::vector<std::thread> threads;
    hold_interrupts();
    try {
        for (unsigned w = 0; w < workers; ++w) {
            threads.emplace_back(work, w);
            ++made;
        }
    } catch (const std::system_error&) {
    }
    release_interrupts();
    {
        std::lock_guard<std::mutex> held(lock);
        go = true;
    }
    started.notify_all();
    if (made == 0)
        return run_here(count, make, take);
    for (std::size_t i = 0; i < count; ++i) {
        slot& next = slots[i % made];
        {
            std::unique_lock<std::mutex> held(lock);
            next.changed.wait(held, [&] { return next.ready && next.index == i; });
        }
        take(i, next.bytes, next.problem);
        {
            std::lock_guard<std::mutex> held(lock);
            next.ready = false;
        }
        next.changed.notify_one();
    }
    for (std::thread& t : threads)
        t.join();
}
