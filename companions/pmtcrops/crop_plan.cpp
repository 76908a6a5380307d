/*
 * Turns range options into numbers, checks the plan they form against a picture's size, and lists
 * the crops to cut. parse_range refuses a reversed range, which lets check_plan judge the columns
 * and rows by the high ends alone. plan_crops checks nothing itself, so it must follow a
 * check_plan that returned "".
 */
#include "crop_plan.h"

#include "companions/common/command_line.h"

namespace {

// A number of rows or columns: 0 to pmt_field_max, as a PMT holds them.
bool number(const std::string& text, int& value)
{
    // The digit limit is five, the length of 65535, but 99999 has five digits too, so the value is
    // compared as well.
    return read_decimal(text, std::to_string(int(pmt_field_max)).size(), value) &&
           value <= pmt_field_max;
}

const std::string field_max = std::to_string(int(pmt_field_max));

std::string range_text(const crop_range& r)
{
    return std::to_string(r.low) + "-" + std::to_string(r.high);
}

}  // namespace

failure parse_range(const char* text, crop_range& range)
{
    const std::string t = text;
    const std::size_t dash = t.find('-');
    // A lone N fills both ends: "5" gives low 5 and high 5. If the high end fails, low may already
    // be overwritten.
    bool ok = dash == std::string::npos
                  ? number(t, range.low) && number(t, range.high)
                  : number(t.substr(0, dash), range.low) && number(t.substr(dash + 1), range.high);
    if (!ok)
        return "'" + t + "' is no range: give A-B or N, numbers from 0 to " + field_max;
    if (range.low > range.high)
        return "the range " + t + " runs backwards";
    return "";
}

failure check_plan(const crop_plan& plan, int width, int height)
{
    if (plan.prefix.empty() || plan.prefix.find('/') != std::string::npos)
        return "the prefix '" + plan.prefix + "' is not a file name";
    auto values = [](const crop_range& r) { return long(r.high - r.low + 1); };
    const long count =
        values(plan.left) * values(plan.right) * values(plan.top) * values(plan.bottom);
    if (count > max_crops)
        return std::to_string(count) + " crops asked for; at most " + std::to_string(max_crops) +
               " a run";
    // The largest offset and trim make the narrowest crop, so the others need no test: with 0-7
    // for both, 14 columns are refused and 15 leave one.
    if (long(plan.left.high) + plan.right.high >= width)
        return "left offset " + std::to_string(plan.left.high) + " and right trim " +
               std::to_string(plan.right.high) + " leave none of the picture's " +
               std::to_string(width) + " columns (--left " + range_text(plan.left) + ", --right " +
               range_text(plan.right) + ")";
    // A range's text as it was given: "5", or "5-7".
    auto given = [](const crop_range& r) {
        return r.low == r.high ? std::to_string(r.low) : range_text(r);
    };
    if (long(plan.top.high) + plan.bottom.high >= height)
        return "--top " + given(plan.top) + " and --bottom " + given(plan.bottom) +
               " leave none of the picture's " + std::to_string(height) + " rows";
    return "";
}

std::vector<planned_crop> plan_crops(const crop_plan& plan, int width, int height)
{
    std::vector<planned_crop> crops;
    const bool four = rows_in_ranges(plan);
    for (int b = plan.bottom.low; b <= plan.bottom.high; ++b)
        for (int t = plan.top.low; t <= plan.top.high; ++t)
            for (int k = plan.right.low; k <= plan.right.high; ++k)
                for (int m = plan.left.low; m <= plan.left.high; ++m) {
                    std::string name =
                        plan.prefix + "_" + std::to_string(m) + "_" + std::to_string(k);
                    // With one t and one b, m and k alone keep the names distinct; once either is
                    // a range, files would overwrite each other without all four.
                    if (four)
                        name += "_" + std::to_string(t) + "_" + std::to_string(b);
                    // In a picture 640 wide, m 3 and k 2 give 635 columns, 3 to 637.
                    crops.push_back({m, t, width - m - k, height - t - b, name, m, k, t, b});
                }
    return crops;
}
