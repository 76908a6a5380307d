// What pmtcrops cuts: ranges of left offsets m and right trims k, each crop
// covering columns m to width - 1 - k of the rows left when top rows are dropped
// above and bottom rows below, named PREFIX_m_k.pmt (or .png), k outer and m
// inner. The defaults are plorvane's set.
#pragma once

#include <string>
#include <vector>

#include "base/failure.h"
#include "base/picture_formats.h"

struct crop_range {
    int low = 0, high = crop_steps - 1;
};

struct crop_plan {
    crop_range left, right;
    int top = crop_top, bottom = crop_bottom;
    std::string prefix = "tst";
};

// The most crops one run makes.
inline constexpr long max_crops = 4096;

// Reads "A-B" or "N" (decimal, at most pmt_field_max) into range. Fails with why not.
failure parse_range(const char* text, crop_range& range);

// Reads a count of rows (decimal, at most pmt_field_max). Fails with why not.
failure parse_rows(const char* text, int& rows);

// Why the plan cannot be cut from a picture of that size (a reversed range, no
// column or row left, too many crops, a prefix that is a path), or "".
failure check_plan(const crop_plan& plan, int width, int height);

struct planned_crop {
    int column, row, width, height;  // in the picture cut
    std::string name;                // without its extension
};

// The crops of a checked plan, in the order they are written.
std::vector<planned_crop> plan_crops(const crop_plan& plan, int width, int height);
