// pmtcmp's pictures of a comparison: the view --diff writes, and the report
// --html writes, a folder of its own with index.html and the views beside it.
// The folder is made, or must be empty or an earlier report of pmtcmp's (its
// index.html and views alone); it is checked before anything is compared, and
// written from the result and the files it names after.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diagnosis/compare.h"
#include "plorvane/result.h"

inline constexpr int report_most_views = 256;

// The view of the pair as a PNG, captioned, or with whole_area the compared
// area with its oFFs (--diff-area), with pmtcmp named as its maker (so that a
// folder comparison never takes it for an expected picture). Sets width and
// height to the picture's.
std::string encode_view(const picture& expected, const picture& actual, const comparison& c,
                        const std::string& caption, bool whole_area, std::vector<std::uint8_t>& png,
                        int& width, int& height);

// Every file the report may write in folder: index.html and each view.
std::vector<std::string> report_outputs(const std::string& folder);

// Makes the folder, or checks that it is empty or an earlier report. Returns
// "" or why it cannot hold the report.
std::string prepare_report_folder(const std::string& folder);

// How the report reads a picture the result names again: "" or why not.
using picture_reader = std::string (*)(const std::string& name, picture& p);

// A file of the report that was not written, and why.
struct report_problem {
    std::string name, reason;
};

// Writes the report of the result into the prepared folder: an earlier
// report's files removed, the views of the first report_most_views pairs
// that differ, then index.html, which says of each view not written why.
// with_palette and at are the comparison's. Returns every file the report
// promised and could not write (a view of a pair read from standard input,
// or past the first report_most_views, is promised by none): empty when the
// report is whole.
std::vector<report_problem> write_report(const std::string& folder, const plv_result& result,
                                         picture_reader read, bool with_palette, const placing& at);
