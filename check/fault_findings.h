// How one call's end becomes its fault: the system's end of the call mapped
// to the public fault kind once, here; a touch of a guard page placed in the
// crop's terms (the row it lies beside, how far past its end); the rows of
// the rows layout it touched; and what the routine did of its own (an
// exception, plv_check_fail, the calling convention broken), in words.
#pragma once

#include <string>

#include "check_types.h"
#include "watched_call.h"

// The call's fault, into f (the record's fault_* fields, the detail's
// access_width, touched_*, other_*, the reason's words): how the call ended,
// or its first touch of a guard page and the other buffer's after it.
// Returns whether it faulted.
bool find_fault(const plv_check& c, const buffers& b, const laid_crop& laid, outcome& f);

// What the routine did of its own that ended or spoiled its call, into f:
// an exception, plv_check_fail (failed_with: its reason), the convention
// broken. Returns whether it did.
bool find_routine_fault(const laid_crop& laid, const char* failed_with, outcome& f);

// A time limit in words: "2 s", "250 ms".
std::string limit_words(int ms);
