/*
 * Answers with constants, for builds that read no time-stamp counter.
 */
#include "time_counter.h"

bool has_cycle_counter() { return false; }

std::uint64_t cycle_count() { return 0; }
