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
#include <string>
#include <vector>

#include "picture/picture.h"

// A rectangle of the source. Its origin is wide: an oFFs origin near the 32-bit
// limit plus a width must not overflow.
struct area {
    long long x = 0, y = 0;
    int width = 0, height = 0;
};

// A place given for the actual picture (pmtcmp's --at), over its own.
struct placing {
    bool given = false;
    long long x = 0, y = 0;
};

// Whether both pictures could be placed, or which one has no origin and is
// smaller than the other, so that where it lies is not known.
enum placing_trouble { place_known, expected_unplaced, actual_unplaced };

struct comparison {
    placing_trouble no_place = place_known;  // when not known, nothing else is set
    std::string geometry;                    // how the rectangles differ, or "" when they fit
    area expected_area, actual_area;         // where each lies in the source
    area compared;                           // the rectangle compared, when they fit
    // Palette entries that differ, and the first of them with both colours.
    int palette_entries = 0;
    int first_entry = 0;
    std::uint8_t expected_colour[3]{}, actual_colour[3]{};
    // An actual PMT: the header bytes of its fixed fields (12-63) that differ
    // from the expected PMT's, or from the format's values where the expected
    // picture is no PMT; the first of them, its offset in the file and both
    // values.
    int header_bytes = 0;
    int first_header_byte = 0;
    std::uint8_t expected_header = 0, actual_header = 0;
    // Pixels that differ, the first of them (row by row) with both values, and
    // the columns and rows they all lie in.
    long long pixels = 0;
    long long first_x = 0, first_y = 0;
    std::uint32_t expected_value = 0, actual_value = 0;
    long long left = 0, right = 0, top = 0, bottom = 0;

    bool same() const
    {
        return no_place == place_known && geometry.empty() && palette_entries == 0 &&
               header_bytes == 0 && pixels == 0;
    }
};

comparison compare_pictures(const picture& expected, const picture& actual, bool with_palette,
                            const placing& at = {});

// The row of p, which lies at placed in the source, at source row r from
// source column x on.
const std::uint8_t* row_at(const picture& p, const area& placed, long long x, long long r);
