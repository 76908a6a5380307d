// Processors without a trampoline of the library's: the routine is called
// plainly and its convention is not checked (the manual says so); a call
// still running is told by its frame's address alone.
#include "checked_call.h"

namespace {
thread_local bool marked = false;
thread_local std::uintptr_t call_frame = 0;
}  // namespace

const char* convention_register_name(int) { return "?"; }

bool convention_checked() { return false; }

__attribute__((noinline)) convention_seen checked_call(three_argument_routine* fn, const void* a,
                                                       void* b, void* c, int)
{
    call_frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    marked = true;
    fn(a, b, c);
    marked = false;
    return {};
}

void end_checked_call() { marked = false; }

bool inside_checked_call(std::uintptr_t sp, bool) { return marked && sp < call_frame; }

bool checked_call_marked() { return marked; }
