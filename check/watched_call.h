// One call of a routine on one crop, laid out in its layout and watched:
// the crop laid into both blocks with their poison, the views the routine is
// given, the call made through the checked call (held to the calling
// convention's classes) under guard-page watch, and how it ended: a fault,
// the convention broken, an exception that left the routine.
#pragma once

#include <cstdint>
#include <string>

#include "check_types.h"
#include "layout_geometry.h"
#include "system/checked_call.h"
#include "system/guard_pages.h"

// Where a crop was laid out in its source and target blocks, a plane each
// (its area in the plane's units, its placement in the block), and how the
// call ended.
struct laid_crop {
    int source_planes = 1, target_planes = 1;
    crop source_area[PLV_MAX_PLANES]{}, target_area[PLV_MAX_PLANES]{};
    placement source[PLV_MAX_PLANES]{}, target[PLV_MAX_PLANES]{};
    call_fault fault;
    convention_seen seen;
    std::string thrown;  // "threw ...", or ""
    // The routine's requirement its buffers do not meet, in words ("a
    // stride that is a multiple of 4"): the call was not made. Else "".
    std::string unmet;
};

// Lays the crop out in the blocks of b in the layout, each plane in its own,
// poisoned, and (the routine's call, ends_on_fault, only where its buffers
// meet the options' requirements) calls
// routine on it under watch: a fault ends the call where ends_on_fault;
// classes: the convention's classes compared; time_limit in ms, or 0.
laid_crop call_laid_out(const plv_check& c, plv_routine* routine, void* context, buffers& b,
                        const run_place& where, std::uint8_t source_poison,
                        std::uint8_t target_poison, const crop& at, bool ends_on_fault, int classes,
                        int time_limit);
