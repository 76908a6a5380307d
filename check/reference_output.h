// The reference's output of a crop, which every call of the routine on it is
// judged against: the reference called once on the crop, laid out at a
// byte's first bit in the aligned layout, or a plain copy of the source's
// planes where there is no reference; what the reference does outside its
// crop is trouble.
#pragma once

#include "base/failure.h"
#include "check_types.h"

// Fills c.expected, a plane each, rows of the plane's bytes with the unused
// bits of each row's last byte cleared. Fails with the trouble.
failure reference_output(plv_check& c, plv_routine* reference, void* context, const crop& at);
