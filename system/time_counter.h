// Clocks for timing a routine's calls: the processor's time-stamp counter
// where it has one (x86-64), read in a few cycles and ordered against the
// work around it; and the monotonic clock, in nanoseconds, everywhere.
#pragma once

#include <chrono>
#include <cstdint>

// Whether this processor has a time-stamp counter the library reads.
bool has_cycle_counter();

// The time-stamp counter now; 0 without one.
std::uint64_t cycle_count();

// The monotonic clock now, in nanoseconds from an arbitrary start.
inline std::uint64_t monotonic_ns()
{
    return std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}
