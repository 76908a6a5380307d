// Where a picture cannot show an alignment fault: in the columns where a set's
// crops begin and end, and up to 64 columns (the widest vector) inside them, a
// band of columns that holds one value in every row the crops cover (a head or
// tail filled with it goes unseen), or a column equal to its neighbour in every
// such row (a pixel taken from the neighbour goes unseen). Said as notes, so
// that the user can take a picture that shows them (pmtsample's).
#pragma once

#include <string>
#include <vector>

#include "picture/picture.h"

// The crops' extent: left offsets left_low to left_high, right trims right_low
// to right_high, rows top to height - 1 - bottom, all within the picture.
struct crop_extent {
    int left_low, left_high, right_low, right_high, top, bottom;
};

// One note per blind spot found, or none: every one-value band first, then
// equal neighbours while there are fewer than four notes, then a line of how
// many more such places there are.
std::vector<std::string> blind_spots(const picture& p, const crop_extent& crops);
