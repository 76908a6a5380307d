/*
 * Puts a finished result into words, for the text report and for captions of single records.
 * text_report joins the lines of each record, then, for a folder run, a table of marks and the
 * rule of each set, and the totals last. describe_finding words faults, overruns and changed
 * sources itself and hands other results to describe_difference, which view_caption calls
 * directly. The functions share no state and return their text, so nothing is printed here.
 */
#include "reports.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "cause.h"
#include "crop_table.h"
#include "set_rule.h"

namespace {

// Both ends are included, so a single column 7 reads "7-7".
std::string span(long long from, long long to)
{
    return std::to_string(from) + "-" + std::to_string(to);
}

std::string rgb(const std::uint8_t* v)
{
    return std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]);
}

}  // namespace

// PLV_UNREADABLE has no case of its own: it and any unknown value leave the switch and get the
// last name.
const char* result_name(int result)
{
    switch (result) {
    case PLV_SAME:
        return "same";
    case PLV_DIFFERS:
        return "differs";
    case PLV_MISSING:
        return "missing";
    case PLV_OVERRUN:
        return "overrun";
    case PLV_FAULT:
        return "fault";
    case PLV_SOURCE_CHANGED:
        return "source_changed";
    default:
        break;
    }
    return "unreadable";
}

// Follows the cases of result_name, so a new result needs an entry in both; without one it is
// marked as trouble.
crop_mark mark_of(int result)
{
    switch (result) {
    case PLV_SAME:
        return mark_same;
    case PLV_DIFFERS:
        return mark_differs;
    case PLV_MISSING:
        return mark_missing;
    case PLV_OVERRUN:
        return mark_overrun;
    case PLV_FAULT:
        return mark_fault;
    case PLV_SOURCE_CHANGED:
        return mark_source_changed;
    default:
        break;
    }
    return mark_trouble;
}

std::string view_caption(const plv_record& r)
{
    // actual can be null, and a std::string must not be built from a null pointer.
    const std::string names =
        std::string(r.expected) + (r.actual ? std::string(" ") + r.actual : "");
    // A known cause takes the place of the pixel details here, while record_lines gives both.
    if (r.has_cause)
        return names + ": " + describe_cause(r.cause, r.compared.width);
    return names + ": " + (r.result == PLV_SAME ? "the same" : describe_difference(r));
}

// Names the actual value first and the expected one after "not". Palette and pixel parts are
// joined by "; ", and the text is empty when neither has a count.
std::string describe_difference(const plv_record& r)
{
    // compare_pictures stops at a geometry difference before it counts anything, so there is
    // nothing more to tell.
    if (r.what == PLV_WHAT_GEOMETRY)
        return std::string("geometry differs: ") + r.geometry;
    std::string text;
    if (r.palette_entries) {
        const std::string colours = rgb(r.actual_colour) + ", not " + rgb(r.expected_colour);
        if (r.palette_entries == 1)
            text = "palette entry " + std::to_string(r.first_entry) + " differs: " + colours;
        else
            text = "palette: " + std::to_string(r.palette_entries) + " entries differ, first " +
                   std::to_string(r.first_entry) + ": " + colours;
    }
    if (r.pixels) {
        if (!text.empty())
            text += "; ";
        // With first_x 4, first_y 2, actual value 9 and expected value 7, this reads "(4, 2): 9,
        // not 7".
        const std::string at = "(" + std::to_string(r.first_x) + ", " + std::to_string(r.first_y) +
                               "): " + std::to_string(r.actual_value) + ", not " +
                               std::to_string(r.expected_value);
        if (r.pixels == 1)
            text += "1 pixel differs, at " + at;
        else
            text += std::to_string(r.pixels) + " pixels differ, first at " + at +
                    ", all in columns " + span(r.left, r.right) + ", rows " + span(r.top, r.bottom);
    }
    return text;
}

std::string describe_finding(const plv_record& r)
{
    auto bytes = [](long long n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); };
    switch (r.result) {
    case PLV_FAULT: {
        const char* access = r.fault_access == 1   ? "reading"
                             : r.fault_access == 2 ? "writing"
                                                   : "touching";
        // The sign gives the side: 1 reads "1 byte past its end", -16 reads "16 bytes before its
        // start".
        const long long n = r.fault_offset;
        return std::string("fault: ") + access + " the " +
               (r.fault_in_target ? "target" : "source") + " " +
               (n > 0 ? bytes(n) + " past its end" : bytes(-n) + " before its start") +
               ", on an inaccessible page";
    }
    case PLV_OVERRUN: {
        // Rows here name the gap after them; -1 stands for the space before the first row, and the
        // height for the space after the last.
        const int first = r.overrun_first_row, last = r.overrun_last_row;
        const int height = r.compared.height;
        std::string where;
        if (last == -1)
            where = "before the first row";
        else if (first == height)
            where = "after the last row";
        else {
            // Cuts the two outer spaces off the range, as they are named separately. With height
            // 10, first -1 and last 3 the text is "after rows 0-3, and before the first"; with
            // first 5 and last 10 it is "after rows 5-8, and after the last".
            const int from = std::max(first, 0), to = std::min(last, height - 2);
            where = "after row" +
                    (from == to ? " " + std::to_string(from)
                                : "s " + std::to_string(from) + "-" + std::to_string(to)) +
                    (first == -1 ? ", and before the first" : "") +
                    (last == height ? ", and after the last" : "");
        }
        return "overrun: poison changed " + where + ", up to " + bytes(r.overrun_bytes) +
               " from the pixels";
    }
    case PLV_SOURCE_CHANGED:
        return "source changed: the routine wrote into its source";
    default:
        break;
    }
    return describe_difference(r);
}

std::string record_lines(const plv_record& r)
{
    // Handled first because a missing picture has no actual path to join into the line below.
    if (r.result == PLV_MISSING)
        return std::string(r.expected) + ": missing: " + r.reason + "\n";
    // These add no line of their own; in a folder run they still show in the set's table and in
    // the totals.
    if (r.result == PLV_SAME || r.result == PLV_UNREADABLE)
        return "";
    std::string lines =
        std::string(r.expected) + " " + r.actual + ": " + describe_finding(r) + "\n";
    if (r.has_cause)
        lines += "  cause: " + describe_cause(r.cause, r.compared.width) + "\n";
    return lines;
}

std::string causes_text(const plv_set& set)
{
    std::vector<std::pair<int, int>> counts;  // kind, count
    for (int kind = 0; kind < PLV_CAUSE_KINDS; ++kind)
        if (set.causes[kind])
            counts.push_back({kind, set.causes[kind]});
    // A stable sort keeps equal counts in order of kind: counts of 2, 5 and 2 for kinds 0, 1 and 2
    // come out as kinds 1, 0, 2.
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string text;
    for (const auto& [kind, n] : counts)
        text += std::string(text.empty() ? "" : ", ") + cause_name(kind) + " " + std::to_string(n);
    return text;
}

std::string rule_lines(const plv_set& set)
{
    // Without a rule the causes are left out as well, even if some were counted.
    if (set.rule.kind == PLV_RULE_NONE)
        return "";
    const std::string causes = causes_text(set);
    return "rule: " + describe_rule(set.rule) + "\n" +
           (causes.empty() ? "" : "causes: " + causes + "\n");
}

std::string text_report(const plv_result& result)
{
    std::string text;
    for (std::size_t i = 0; i < result.record_count; ++i)
        text += record_lines(result.records[i]);
    // Outside a folder run the report ends here, so two equal pictures give an empty text.
    if (!result.folders)
        return text;
    for (std::size_t s = 0; s < result.set_count; ++s) {
        const plv_set& set = result.sets[s];
        crop_marks marks;
        for (std::size_t i = 0; i < set.record_count; ++i) {
            // A set holds indices into result.records, not records of its own.
            const plv_record& r = result.records[set.records[i]];
            marks[{r.m, r.k}] = mark_of(r.result);
        }
        text += crop_table(set.prefix, set.extension, marks) + rule_lines(set);
    }
    return text + count_line(result.totals) + "\n";
}

// The first four counts appear even at zero, the others only when they occurred, as in "3
// expected: 1 same, 1 differs, 1 missing, 1 fault" with a total of its own for each word.
std::string count_line(const plv_counts& n)
{
    std::string text = std::to_string(n.expected) + " expected: " + std::to_string(n.same) +
                       " same, " + std::to_string(n.differ) +
                       (n.differ == 1 ? " differs, " : " differ, ") + std::to_string(n.missing) +
                       " missing";
    if (n.unreadable)
        text += ", " + std::to_string(n.unreadable) + " unreadable";
    // The first element spells out std::pair to give the list its type; the bare braces after it
    // convert to that type.
    for (const auto& [count, word] : {std::pair{n.overrun, "overrun"},
                                      {n.fault, "fault"},
                                      {n.source_changed, "source changed"}})
        if (count)
            text += ", " + std::to_string(count) + " " + word;
    return text;
}
