// pmtcmp's pictures of a comparison: the view --diff writes, and the report
// --html writes, a folder of its own with index.html and the views beside it.
// The folder is made, or must be empty or an earlier report of pmtcmp's (its
// index.html and views alone); it is checked and emptied before anything is
// compared, each view is written as its pair is compared, and the page last,
// from the result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.h"
#include "diagnosis/result_builder.h"
#include "picture/compare.h"
#include "plorvane/result.h"
#include "reports/html_report.h"

inline constexpr int report_most_views = 256;

// The view of the pair as a PNG, captioned, or with whole_area the compared
// area with its oFFs (--diff-area), with pmtcmp named as its maker (so that a
// folder comparison never takes it for an expected picture). Sets width and
// height to the picture's.
failure encode_view(const picture& expected, const picture& actual, const plv_record& c,
                    const std::string& caption, bool whole_area, std::vector<std::uint8_t>& png,
                    int& width, int& height);

// A pair's view (not its whole area), encoded with its record's caption, or
// why it could not be: made once where both --diff and --html want it.
struct encoded_view {
    std::vector<std::uint8_t> png;
    int width = 0, height = 0;
    failure problem;
};
encoded_view encode_pair_view(const picture& expected, const picture& actual, const outcome& o);

// Every file the report may write in folder: index.html and each view.
std::vector<std::string> report_outputs(const std::string& folder);

// Makes the folder, or checks that it is empty or an earlier report, holds it
// for this run and removes the earlier report's files. Fails with why it
// cannot hold the report.
failure prepare_report_folder(const std::string& folder);

// The views of a report into folder, drawn while each pair is at hand: one
// entry per record of the result, in its order, and the views that could
// not be written.
struct report_views {
    std::string folder;
    std::vector<html_view> by_record;
    int tried = 0;                  // views numbered so far, written or not
    std::vector<failure> problems;  // each of a file, the file named
};

// Draws the view of a pair that differs in pixels or palette, record the
// record's place in the result, from the pictures compared, and writes it as
// the folder's next view, while there have been fewer than
// report_most_views; past them the record says why it has none. drawn: the
// pair's view where it was encoded already, else NULL.
void draw_report_view(report_views& views, std::size_t record, const outcome& o,
                      const picture& expected, const picture& actual,
                      const encoded_view* drawn = nullptr);

// Writes the report's page, index.html, from the result and the views drawn.
// Returns every file the report promised and could not write: empty when
// the report is whole.
std::vector<failure> write_report(const plv_result& result, report_views& views);
