// A run's buffers: a block a plane of each side, for the routine's calls, the
// rows layout's (a guard page after every row) and the reference's, each for
// its plane of the widest and tallest crop or of its target.
#pragma once

#include "check_types.h"

// Allocates the run's buffers in the check (c.rows_pitch too). Returns false
// when out of memory.
bool allocate_buffers(plv_check& c, bool with_reference);
