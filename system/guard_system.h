// What guard_pages.cpp needs of the system, one file per system
// (guard_pages_posix.cpp, guard_pages_windows.cpp), and what their fault
// handlers share with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "guard_pages.h"

// A thread's watching, as the system sets it up: the fault handlers
// installed (while any thread watches) and what the thread needs of its own
// (an alternate signal stack); false when out of memory. stop_system_watch
// puts it all back, the thread's registered blocks included.
bool start_system_watch();
void stop_system_watch();

// Reserves total bytes, accessible; nullptr when out of memory.
std::uint8_t* map_pages(std::size_t total);
void unmap_pages(std::uint8_t* start, std::size_t total);
bool set_accessible(std::uint8_t* start, std::size_t bytes, bool accessible);

// Called from a fault handler, with no allocation and no lock: when address
// lies in a guard region of a block watched by any thread, records the touch
// in the block, opens the page and fills it with poison, and returns true (the
// access is to be repeated). mine are the faulting thread's own blocks.
struct watch_list {
    guarded_block* blocks[most_watched];
    int count;
};
bool open_guard(const watch_list* mine, const void* address, memory_access access);

// Every thread's watched blocks, for a routine's own threads that touch them.
void register_watch(const watch_list* list);
void unregister_watch(const watch_list* list);

// Before a watched call: the list holds the blocks, their touches are reset
// and the list is registered. After it: unregistered, the guards closed.
void open_call(watch_list& list, guarded_block* const* blocks, int count);
void close_call(watch_list& list);
