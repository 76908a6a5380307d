// The default picture at a format, plane by plane: the sample's kind for
// every plane, so that a displaced plane changes nearly every row of it,
// and each of Y, U and V its own values, so that one plane written with
// another's samples never matches.
#pragma once

#include "check_types.h"

// Fills plane i of the check's picture (c.planes[i], sized) with the default
// picture of c.source_format, of c.width x c.height pixels: a packed one at
// c.bits, as the sample is at that depth.
void make_default_plane(plv_check& c, int i);
