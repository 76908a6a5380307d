#include "time_counter.h"

#include <x86intrin.h>

bool has_cycle_counter() { return true; }

// lfence before and after: the reading waits for the work before it, and
// the work after waits for the reading.
std::uint64_t cycle_count()
{
    _mm_lfence();
    const std::uint64_t now = __rdtsc();
    _mm_lfence();
    return now;
}
