// Memory between inaccessible pages, and a fault handler that records a touch
// of them and lets the code that touched them go on: the page is made
// accessible, filled with the block's poison, and the access repeated. The
// library's only system-specific part (POSIX: mmap, mprotect and a SIGSEGV
// and SIGBUS handler; Windows: VirtualAlloc, VirtualProtect and a vectored
// exception handler).
#pragma once

#include <cstddef>
#include <cstdint>

struct guarded_block {
    std::uint8_t* base = nullptr;  // the first accessible byte
    std::size_t size = 0;          // accessible bytes, a whole number of pages
    bool guarded = false;          // an inaccessible page on each side
    std::uint8_t poison = 0;       // what an opened guard page is filled with
    // The first touch of a guard page while watched.
    bool touched = false;
    const std::uint8_t* touched_at = nullptr;
    int access = 0;                   // 0 not known, 1 reading, 2 writing
    bool opened[2] = {false, false};  // the guard before, after: made accessible
};

std::size_t page_size();

// Makes room for at least bytes accessible bytes (rounded up to pages), with
// inaccessible pages before and after when guarded. Returns false when out of
// memory.
bool allocate_guarded(std::size_t bytes, bool guarded, guarded_block& block);
void free_guarded(guarded_block& block);

// While watching, a touch of a guard page of one of the blocks is recorded in
// it (the first only), the page made accessible and poisoned, and the access
// goes on; a fault anywhere else goes to the handler that was there before.
// end_watch makes the opened guard pages inaccessible again. Not nested.
void begin_watch(guarded_block* const* blocks, int count);
void end_watch();

// The first byte of a guard page of the block that was opened, for checks of
// what the code wrote there: the page before, or the page after.
const std::uint8_t* guard_page(const guarded_block& block, bool after);
