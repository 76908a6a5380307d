// A check's result as one HTML page a person reads in any browser, with no
// script and nothing fetched: the counts, each set's table (a cell per crop,
// coloured by its result, linking to the crop's section when it is not the
// same), the set's rule and causes, and for each crop that is not the same
// its report lines and its view, or why it has none. Names are escaped and
// made valid UTF-8.
#pragma once

#include <string>
#include <vector>

#include "plorvane/result.h"

// What the page shows of a record: its view, a PNG beside the page, or why
// there is none ("" when none was drawn and none was due).
struct html_view {
    std::string file;  // relative to the page, or ""
    int width = 0, height = 0;
    std::string why_none;
};

// The generator named in every page, by which an earlier report is known.
inline constexpr char html_generator[] = "<meta name=\"generator\" content=\"pmtcmp";

// The page; views has one entry per record, or is empty.
std::string html_report(const plv_result& result, const std::vector<html_view>& views,
                        const std::string& version);
