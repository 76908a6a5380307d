// Memory between inaccessible guard regions, and calls of a routine under
// watch: a touch of a guard region is recorded in its block, the page made
// accessible and filled with the block's poison, and the routine goes on; a
// fault the routine cannot go on from (a wild pointer, an aligned access at an
// address that is not aligned, an instruction the processor lacks, a division
// by zero, a signal it raised, a stack overflow) ends the call, and the caller
// gets it as a value. Faults outside a watched call go to the handler that was
// there before. The system half is one file per system: guard_pages_posix.cpp
// (mmap, mprotect, signals on an alternate stack, sigsetjmp) and
// guard_pages_windows.cpp (VirtualAlloc, VirtualProtect, a vectored handler).
//
// Any number of threads may watch at once: each thread's watch is its own.
#pragma once

#include <cstddef>
#include <cstdint>

// How a touch of memory was made, where the processor says.
enum memory_access { access_unknown = 0, access_reading = 1, access_writing = 2 };

struct guarded_block {
    std::uint8_t* base = nullptr;  // the first byte of the block
    std::size_t size = 0;          // its bytes, a whole number of pages
    // Guarded: guard_bytes() of inaccessible pages on each side. Unguarded:
    // margin bytes of accessible memory on each side instead, for the caller
    // to poison and check.
    bool guarded = false;
    std::size_t margin = 0;
    // Guarded, guard pages inside the block too (0: none): the last page of
    // every row_guard_pitch bytes from base, but the block's last.
    std::size_t row_guard_pitch = 0;
    std::uint8_t poison = 0;  // what an opened guard page is filled with
    // The first touch of a guard region in the last watched call.
    bool touched = false;
    const std::uint8_t* touched_at = nullptr;
    memory_access access = access_unknown;
    std::uint64_t touched_when = 0;  // which block's touch came first, over all blocks
    // The guard pages opened in the call, made inaccessible again after it
    // (the list kept until the next call).
    static constexpr int most_opened = 1024;
    std::uint8_t* opened[most_opened] = {};
    int opened_count = 0;
    volatile int opening = 0;  // held while a page is opened (threads of one routine)
};

std::size_t page_size();
std::size_t guard_bytes();  // the guard region on each side of a guarded block

// Room for at least bytes (rounded up to pages). Returns false when out of memory.
bool allocate_guarded(std::size_t bytes, bool guarded, guarded_block& block);
void free_guarded(guarded_block& block);
// Whether address lies on one of the block's guard pages.
bool in_guard(const guarded_block& block, const void* address);
// Makes the opened guard pages inaccessible again; their list stays.
void close_guards(guarded_block& block);
// Makes the last page of every pitch bytes of a guarded block (a whole number
// of pages, more than one), but its last, a guard page. Returns false when
// the system refuses.
bool guard_rows(guarded_block& block, std::size_t pitch);

// How a watched call ended: it returned, or what ended it.
enum call_end {
    call_returned = 0,
    call_outside,       // a touch of an address outside every watched block
    call_no_address,    // a general-protection fault, which gives no address
    call_misaligned,    // an access refused as not aligned
    call_bus,           // another bus error
    call_illegal,       // an instruction the processor lacks
    call_divide,        // an integer division by zero
    call_arithmetic,    // another arithmetic fault
    call_raised,        // a signal the routine raised itself (signal)
    call_stack,         // a stack overflow
    call_breakpoint,    // int3
    call_trap,          // ud2
    call_timeout,       // the time limit passed
    call_stopped = -1,  // stop_call: the run is to stop
    call_failed = -2,   // stop_call: the call is a finding
};

// A watched call's end, with what the system says of it.
struct call_fault {
    call_end kind = call_returned;
    int signal = 0;  // the signal's number, where one was raised
    memory_access access = access_unknown;
    std::uintptr_t address = 0;  // where the system gave one
    bool has_address = false;
    // A general-protection fault: the faulting instruction's first bytes.
    std::uint8_t code[16] = {};
};

// A thread's watching, from before its first call to after its last: the
// fault handlers are installed while any thread watches, and this thread has
// an alternate signal stack of its own. Returns false when out of memory.
// end_watching puts back what was there before, also for a watching that a
// jump out of a routine left (checked_call.h tells that).
bool begin_watching();
void end_watching();

// Calls fn(arg) while the blocks are watched (at most most_watched); fn calls the
// routine through checked_call (checked_call.h), by whose frame a fault is
// known to be the routine's. A fault that is not a touch of a guard page ends
// the call when ends_on_fault, else goes to the handler that was there before.
// Whatever way the call ended, the routine's floating-point and vector state
// is put back (end_checked_call). time_limit_ms, where above 0: a call that
// has not returned by then is ended, as call_timeout (where the
// system allows: time_limits_kept()).
constexpr int most_watched = 8;  // a source's and a target's planes, four each
call_fault call_watched(guarded_block* const* blocks, int count, void (*fn)(void*), void* arg,
                        bool ends_on_fault, int time_limit_ms = 0);
bool time_limits_kept();
// Has reporter called when exit() is called from inside a watched routine's
// call, with its status (-1 where the system does not give it); it must end
// the process. Once per process: later calls change nothing.
void watch_exits(void (*reporter)(int status));

// A signal's name on this system ("SIGABRT"), or nullptr for one it lacks.
const char* signal_name(int sig);

// Ends the watched call this thread is in, its end then how: call_stopped
// or call_failed; returns only when it is in none.
void stop_call(call_end how);
