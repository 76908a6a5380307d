// What pmtcrops cuts: ranges of left offsets m and right trims k, each crop
// covering columns m to width - 1 - k of the rows left when t rows are dropped
// above and b below, t and b each one number or a range too, named
// PREFIX_m_k.pmt (or .png), k outer and m inner; where t or b is a range,
// PREFIX_m_k_t_b, b outermost, then t, k, m. The defaults are plorvane's set.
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
    crop_range top{crop_top, crop_top}, bottom{crop_bottom, crop_bottom};
    std::string prefix = "tst";
};

// Whether the crops are cut at more than one first row or bottom trim, and
// so named by four indices.
inline bool rows_in_ranges(const crop_plan& plan)
{
    return plan.top.high > plan.top.low || plan.bottom.high > plan.bottom.low;
}

// The most crops one run makes.
inline constexpr long max_crops = 4096;

// Reads "A-B" or "N" (decimal, at most pmt_field_max) into range. Fails with why not.
failure parse_range(const char* text, crop_range& range);

// Why the plan cannot be cut from a picture of that size (a reversed range, no
// column or row left, too many crops, a prefix that is a path), or "".
failure check_plan(const crop_plan& plan, int width, int height);

struct planned_crop {
    int column, row, width, height;  // in the picture cut
    std::string name;                // without its extension
    int m, k, t, b;                  // its indices
};

// The crops of a checked plan, in the order they are written.
std::vector<planned_crop> plan_crops(const crop_plan& plan, int width, int height);
