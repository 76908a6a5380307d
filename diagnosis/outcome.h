// What came of one expected picture, as the one record of a result
// (plorvane/result.h) holds it: the comparison, the in-process check and the
// cause finder each fill its fields by name where they find a fact, and
// make_result (result_builder.h) only places it, points its strings and
// counts it. A field added to the record is filled where it is found and read
// by the reports; nothing copies it on the way.
#pragma once

#include <string>

#include "plorvane/result.h"

// A record with nothing found yet: no set, no crop, unreadable until a
// comparison or a check decides.
constexpr plv_record blank_record()
{
    plv_record r{};
    r.set = -1;
    r.m = r.k = -1;
    r.result = PLV_OUTCOME_UNREADABLE;
    return r;
}

// A detail with nothing found: over the whole compared area, no one value,
// no alignment or bit offset of its own.
constexpr plv_detail blank_detail()
{
    plv_detail d{};
    d.rows_kind = PLV_ROWS_ALL;
    d.value = -1;
    d.target_alignment = -1;
    d.bit_offset = -1;
    d.top_index = d.bottom_index = -1;
    d.fault_plane = d.other_plane = d.overrun_plane = d.changed_plane = d.differs_plane = "";
    d.differs_plane_holds = "";
    return d;
}

struct outcome {
    plv_record record = blank_record();
    plv_detail detail = blank_detail();
    // The record's strings, which make_result points it at: the paths as
    // given (actual "" when none), what trouble concerns, why (or what the
    // routine did), how the rectangles differ.
    std::string expected, actual, trouble_name, reason, geometry;
    // The set it belongs to, when given (an in-process check's crops, with
    // record.m and record.k) rather than read from the expected file's name.
    bool given_set = false;
    std::string prefix, extension;
    // In-process checks: whether the crop counts as differing for its set's
    // rule (-1: when it is not the same).
    int rule_differs = -1;
};

// Whether a compared pair differs: in geometry, palette, header or pixels.
inline bool differs(const outcome& o)
{
    const plv_record& r = o.record;
    return !o.geometry.empty() || r.palette_entries || o.detail.header_bytes || r.pixels;
}

// Counts one differing pixel at (x, y) of the source, the pixels visited row
// by row: the first's place and both values, and the columns and rows they
// all lie in.
inline void note_difference(plv_record& r, long long x, long long y, long long expected,
                            long long actual)
{
    if (r.pixels++ == 0) {
        r.first_x = r.left = r.right = x;
        r.first_y = r.top = y;
        r.expected_value = expected;
        r.actual_value = actual;
    }
    r.left = x < r.left ? x : r.left;
    r.right = x > r.right ? x : r.right;
    r.bottom = y;
}

// A layout's name in the reports: "aligned", "end", "tight", "odd", "rows",
// "bottom-up".
const char* layout_name(int layout);
