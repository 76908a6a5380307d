/*
 * Reads the numbers of a crop plan from the command line, checks the plan against a picture's size
 * and lists the crops it stands for. The parse functions and check_plan return an empty failure
 * when all is well. plan_crops checks nothing itself, so check_plan must have accepted the same
 * plan and size before it is called.
 */
#include "crop_plan.h"

#include "companions/common/command_line.h"

namespace {

// A number of rows or columns: 0 to pmt_field_max, as a PMT holds them.
bool number(const std::string& text, int& value)
{
    // The digit limit is the length of the maximum, and the comparison then refuses numbers of
    // that length that are still too large.
    return read_decimal(text, std::to_string(int(pmt_field_max)).size(), value) &&
           value <= pmt_field_max;
}

const std::string field_max = std::to_string(int(pmt_field_max));

std::string range_text(const crop_range& r)
{
    return std::to_string(r.low) + "-" + std::to_string(r.high);
}

}  // namespace

// "3" gives low and high 3, "0-7" gives both ends. The range is written before its order is
// checked, so after a failure its contents must not be used.
failure parse_range(const char* text, crop_range& range)
{
    const std::string t = text;
    const std::size_t dash = t.find('-');
    bool ok = dash == std::string::npos
                  ? number(t, range.low) && number(t, range.high)
                  : number(t.substr(0, dash), range.low) && number(t.substr(dash + 1), range.high);
    if (!ok)
        return "'" + t + "' is no range: give A-B or N, numbers from 0 to " + field_max;
    if (range.low > range.high)
        return "the range " + t + " runs backwards";
    return "";
}

failure parse_rows(const char* text, int& rows)
{
    if (!number(text, rows))
        return std::string("'") + text + "' is no count of rows (0 to " + field_max + ")";
    return "";
}

failure check_plan(const crop_plan& plan, int width, int height)
{
    if (plan.prefix.empty() || plan.prefix.find('/') != std::string::npos)
        return "the prefix '" + plan.prefix + "' is not a file name";
    // Both ends are included: 0-7 by 0-7 is 8 * 8 = 64 crops.
    const long count =
        long(plan.left.high - plan.left.low + 1) * long(plan.right.high - plan.right.low + 1);
    if (count > max_crops)
        return std::to_string(count) + " crops asked for; at most " + std::to_string(max_crops) +
               " a run";
    // The highest offset with the highest trim gives the narrowest crop, so if that one keeps a
    // column they all do: 640 columns with 7 and 7 leave 626.
    if (long(plan.left.high) + plan.right.high >= width)
        return "left offset " + std::to_string(plan.left.high) + " and right trim " +
               std::to_string(plan.right.high) + " leave none of the picture's " +
               std::to_string(width) + " columns (--left " + range_text(plan.left) + ", --right " +
               range_text(plan.right) + ")";
    if (long(plan.top) + plan.bottom >= height)
        return "--top " + std::to_string(plan.top) + " and --bottom " +
               std::to_string(plan.bottom) + " leave none of the picture's " +
               std::to_string(height) + " rows";
    return "";
}

std::vector<planned_crop> plan_crops(const crop_plan& plan, int width, int height)
{
    std::vector<planned_crop> crops;
    for (int k = plan.right.low; k <= plan.right.high; ++k)
        for (int m = plan.left.low; m <= plan.left.high; ++m)
            crops.push_back({m, plan.top, width - m - k, height - plan.top - plan.bottom,
                             plan.prefix + "_" + std::to_string(m) + "_" + std::to_string(k)});
    return crops;
}
