// The comparison of two pictures, index by index, in the coordinates of
// the source picture they come from. Each covers a rectangle of the source: a
// PMT its recorded origin and size, a DJP the whole picture at (0, 0), a PNG its
// size at its oFFs origin; the actual picture may be placed by hand instead. A
// PNG without oFFs lies where the other picture does when it is the same size,
// and is the whole picture at (0, 0) when it covers the other; smaller, its
// place is not known, and it is not compared. A crop compared with a whole
// picture is checked against the part it covers; otherwise the two rectangles
// must be the same. Palettes are compared when both pictures have one.
#pragma once

#include <cstdint>

#include "diagnosis/outcome.h"
#include "picture.h"

// A place given for the actual picture (pmtcmp's --at), over its own.
struct placing {
    bool given = false;
    long long x = 0, y = 0;
};

// Whether both pictures could be placed, or which one has no origin and is
// smaller than the other, so that where it lies is not known.
enum placing_trouble { place_known, expected_unplaced, actual_unplaced };

// Compares the pictures into o: where each lies (o.record's expected_area,
// actual_area, compared) or how the rectangles differ (o.geometry); where they
// fit, the palette entries that differ, the header bytes of an actual PMT's
// fixed fields that differ from the expected PMT's or the format's
// (o.detail's header_*), and the pixels that differ (note_difference). When
// a picture cannot be placed, nothing is set but the trouble returned.
placing_trouble compare_pictures(const picture& expected, const picture& actual, bool with_palette,
                                 outcome& o, const placing& at = {});

// The row of p, which lies at placed in the source, at source row r from
// source column x on.
const std::uint8_t* row_at(const picture& p, const plv_area& placed, long long x, long long r);
