/*
 * Turns the results of comparing pictures or crops into the plain-text report, along with the
 * phrases it is built from. text_report runs record_lines over the records, then adds a table and
 * a rule for each set and ends with the totals of count_line. A record's outcome picks its
 * wording: faults, overruns and source changes have their own describers, and what remains goes to
 * describe_difference. Causes, where a record has one, are worded by cause_words for both the
 * report and view_caption. Each function builds its string from its arguments alone, so nothing is
 * kept between calls.
 */
#include "reports.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "crop_table.h"
#include "diagnosis/cause.h"
#include "diagnosis/result_builder.h"
#include "diagnosis/set_rule.h"
#include "utf8.h"

namespace {

// Both ends are written even when they are equal, so a difference within one column reads "columns
// 5-5".
std::string span(long long from, long long to)
{
    return std::to_string(from) + "-" + std::to_string(to);
}

// Reads three bytes from v, so v must point at a whole colour; the order shown is the order in
// memory.
std::string rgb(const std::uint8_t* v)
{
    return std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]);
}

std::string bytes(long long n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

std::string address_text(std::uint64_t a)
{
    char text[24];
    // The longest result is "0x", 16 hex digits and the terminator, 19 characters, which fits the
    // 24. The cast makes the argument match %llx on systems where uint64_t is unsigned long.
    std::snprintf(text, sizeof text, "0x%llx", (unsigned long long)a);
    return text;
}

const char* signal_name(int sig)
{
    // The numbers are Linux's, written out rather than taken from <csignal>, so they mean the same
    // on a host that numbers its signals otherwise or lacks some.
    switch (sig) {
    case 11:
        return "SIGSEGV";
    case 7:
        return "SIGBUS";
    case 4:
        return "SIGILL";
    case 8:
        return "SIGFPE";
    default:
        break;
    }
    return "a signal";
}

// Where a touch of a guard page lies in the crop's rows, where that says more
// than the distance from the buffer's end: ": row 393 of 393, one row past
// the last", ": 15 bytes past row 120's end".
std::string touch_place(const plv_record& r)
{
    // The height used here may be a plane's: touch_words puts it in its copy of the record before
    // calling.
    const long long height = r.compared.height, row = r.fault_row;
    // A negative offset lies before the buffer's start, where the distance alone says enough.
    if (r.fault_offset < 0)
        return "";
    // Row -1 reads "one row before the first" and row -3 "3 rows before the first".
    if (row < 0)  // bottom-up rows, past the highest in memory
        return ": " + (row == -1 ? std::string("one row") : std::to_string(-row) + " rows") +
               " before the first, which is the highest in memory";
    // Rows count from 0, so row == height is already one row too far: row 393 of 393 gives past =
    // 393 - 393 + 1 = 1, and row 395 gives 3.
    if (row >= height) {
        const long long past = row - height + 1;
        return ": row " + std::to_string(row) + " of " + std::to_string(height) + ", " +
               (past == 1 ? "one row" : std::to_string(past) + " rows") + " past the last";
    }
    // The last row is left out because its end is also the buffer's end, whose distance
    // touch_words has already given.
    if (row + 1 < height && r.fault_row_offset > 0)
        return ": " + bytes(r.fault_row_offset) + " past row " + std::to_string(row) + "'s end";
    return "";
}

}  // namespace

// Words one touch of a guard page, in one of three forms: one distance for many rows, a touch just
// after a single row, or a distance from the whole buffer's start or end. The plane names in
// detail are dereferenced, so they must not be null; an empty one means that no plane is named.
std::string touch_words(const plv_record& record, const plv_detail& detail)
{
    // A plane's touch counts the plane's rows.
    plv_record r = record;
    // Done on the copy, so that the row counts below and touch_place both measure against the
    // plane, while the caller's record keeps the picture's height. A plane height of 0 leaves the
    // picture's height in use.
    if (detail.fault_plane_height)
        r.compared.height = detail.fault_plane_height;
    const char* access = r.fault_access == PLV_ACCESS_READ    ? "reading"
                         : r.fault_access == PLV_ACCESS_WRITE ? "writing"
                                                              : "touching";
    const long long n = r.fault_offset;
    const std::string buffer =
        std::string(access) + " the " + (r.fault_in_target ? "target" : "source") +
        (*detail.fault_plane ? std::string("'s ") + detail.fault_plane + " plane " : " ");
    // A count of 0 or 1 keeps the phrases about several rows out of the result, since both of
    // their uses below ask for rows > 1.
    const int height = r.compared.height, rows = detail.touched_rows;
    // The rows layout: the rows whose guard page after them was touched.
    const std::string cut = detail.touched_rows_cut ? "at least " : "";
    // With 64 rows touched of 64 this reads "every row (64 of 64)"; with 5 of 64 between rows 3
    // and 9 it reads "5 of 64 rows (rows 3-9)". The first and last row are only the bounds, and
    // rows between them may be untouched.
    const std::string which =
        rows == height
            ? "every row (" + std::to_string(rows) + " of " + std::to_string(height) + ")"
            : cut + std::to_string(rows) + " of " + std::to_string(height) + " rows (rows " +
                  std::to_string(detail.touched_first_row) + "-" +
                  std::to_string(detail.touched_last_row) + ")";
    // When the count was cut short it is a lower bound, hence "at least" before it and this
    // explanation after it.
    const std::string ended = detail.touched_rows_cut ? "; the call was ended there, past the "
                                                        "most guard pages one call may open"
                                                      : "";
    // The first touch past a row's end gives the distance of them all.
    if (rows > 1 && r.fault_row_offset > 0)
        return buffer + bytes(r.fault_row_offset) + " past the end" +
               (rows == height ? " of " : "s of ") + which +
               ", on the inaccessible pages after them" + ended;
    // Reached with several rows only when there is no distance past a row's end to share among
    // them, so the rows are added after the first touch's own place.
    const std::string more =
        rows > 1 ? "; and the guard pages after " + which + " too" + ended : "";
    // An offset of 0 stands for a touch measured from a row's end and not from the buffer's, so
    // this test has to come before the sign of n is used below.
    if (n == 0)  // the guard page after a row
        return buffer + bytes(r.fault_row_offset) + " past row " + std::to_string(r.fault_row) +
               "'s end" + (rows == 1 ? " only" : "") + ", on the inaccessible page after it";
    // The sign gives the side and is dropped from the number: n = 16 reads "16 bytes past its
    // end", n = -4 "4 bytes before its start".
    return buffer + (n > 0 ? bytes(n) + " past its end" : bytes(-n) + " before its start") +
           ", on an inaccessible page" + touch_place(r) + more;
}

namespace {

// Words a fault by its kind. Kinds with a case of their own return at once; any other kind is
// taken for a touch of a guard page and goes through touch_words.
std::string describe_fault(const plv_record& r, const plv_detail& detail)
{
    switch (r.fault_kind) {
    case PLV_FAULT_OUTSIDE: {
        const char* what = r.fault_access == PLV_ACCESS_READ    ? "a read"
                           : r.fault_access == PLV_ACCESS_WRITE ? "a write"
                                                                : "an access";
        return std::string("fault: ") + what + " outside the crop's buffers, at " +
               address_text(r.fault_address);
    }
    case PLV_FAULT_NO_ADDRESS:
        // A reason recorded with the fault is more exact than what can be worked out from the
        // alignment, so it goes first.
        if (*r.reason)
            return std::string("fault: ") + r.reason;
        // Either row start being off a multiple of 16 makes an aligned access a possible cause, so
        // both remainders are shown. With both at 0 that explanation has nothing to support it,
        // and only the address remains.
        if (r.source_modulo_16 || r.target_modulo_16)
            return "fault: a general-protection fault: an aligned access at an "
                   "address that is not aligned (source row 0 starts at " +
                   std::to_string(r.source_modulo_16) + " modulo 16, target row 0 at " +
                   std::to_string(r.target_modulo_16) +
                   "), or an address outside the address space";
        return "fault: a general-protection fault: an address outside the "
               "address space (the rows start 16-aligned)";
    case PLV_FAULT_MISALIGNED:
        return "fault: an access at an address that is not aligned, at " +
               address_text(r.fault_address);
    case PLV_FAULT_BUS:
        return "fault: a bus error, at " + address_text(r.fault_address);
    case PLV_FAULT_ILLEGAL:
        return "fault: an instruction this processor does not have";
    case PLV_FAULT_DIVIDE:
        return "fault: a division by zero";
    case PLV_FAULT_ARITHMETIC:
        return "fault: an arithmetic fault (a division that overflows)";
    case PLV_FAULT_RAISED:
        // The recorded reason wins here too; without one the signal's number is all there is to
        // name.
        if (*r.reason)
            return std::string("fault: ") + r.reason;
        return std::string("fault: the routine raised ") + signal_name(r.fault_signal);
    case PLV_FAULT_STACK:
        return "fault: the routine overflowed its stack";
    case PLV_FAULT_CONVENTION:
    case PLV_FAULT_BREAKPOINT:
    case PLV_FAULT_TRAP:
    case PLV_FAULT_FAILED:
    case PLV_FAULT_THREW:
    case PLV_FAULT_TIMEOUT:
        // These kinds rely wholly on the reason for their words; an empty one would leave nothing
        // after "fault: ".
        return std::string("fault: ") + r.reason;
    default:
        break;
    }
    std::string text = "fault: " + touch_words(r, detail);
    // Another buffer's guard touched in the same call, after the first.
    if (detail.other_touch) {
        // The second touch is worded by the same function, so its values are put where touch_words
        // looks for the first's. Both structures are copied because the caller goes on using them
        // for the record's other lines.
        plv_record other = r;
        other.fault_access = detail.other_access;
        other.fault_in_target = detail.other_in_target;
        other.fault_offset = detail.other_offset;
        other.fault_row = detail.other_row;
        other.fault_row_offset = detail.other_row_offset;
        plv_detail rows = detail;
        // The row counts belong to the first touch. Left in place, they would be told again as if
        // the other buffer's rows had been touched.
        rows.touched_rows = 0;
        rows.fault_plane = detail.other_plane;
        rows.fault_plane_height = detail.other_plane_height;
        text += "; and " + touch_words(other, rows);
    }
    return text;
}

// Says between which rows the poison was changed. The row numbers name the gap after a row, with
// -1 for the space before the buffer; in the layouts other than bottom-up, height stands for the
// space after the last row.
std::string describe_overrun(const plv_record& r, const plv_detail& detail)
{
    const int first = r.overrun_first_row, last = r.overrun_last_row;
    // A plane's overrun counts the plane's rows.
    const bool plane = *detail.overrun_plane;
    // A plane height of 0 means that the rows are counted over the whole picture.
    const int height =
        detail.overrun_plane_height ? detail.overrun_plane_height : r.compared.height;
    const std::string in = plane ? std::string("in the ") + detail.overrun_plane + " plane, " : "";
    std::string where;
    if (r.overrun_layout == PLV_LAYOUT_BOTTOM_UP) {
        // Every row has bytes after it in memory, the first's at the top;
        // before the lowest row's start, -1.
        if (last == -1)
            where = "before the last row, the lowest in memory";
        else
            where = "after row" +
                    (std::max(first, 0) == last
                         ? " " + std::to_string(last)
                         : "s " + std::to_string(std::max(first, 0)) + "-" + std::to_string(last)) +
                    (first == -1 ? ", and before the last, the lowest in memory" : "");
        return "overrun: " + in + "poison changed " + where + ", up to " + bytes(r.overrun_bytes) +
               " from the pixels";
    }
    // The two ends of the range are tested first, since neither -1 nor height can be written as
    // "after row N".
    if (last == -1)
        where = "before the first row";
    else if (first == height)
        where = "after the last row";
    else {
        // Clamped to the gaps between rows, the last of which follows row height - 2. With height
        // 8, first -1 and last 8 this gives 0 and 6: "after rows 0-6, and before the first, and
        // after the last".
        const int from = std::max(first, 0), to = std::min(last, height - 2);
        where = "after row" +
                (from == to ? " " + std::to_string(from)
                            : "s " + std::to_string(from) + "-" + std::to_string(to)) +
                (first == -1 ? ", and before the first" : "") +
                (last == height ? ", and after the last" : "");
    }
    return "overrun: " + in + "poison changed " + where + ", up to " + bytes(r.overrun_bytes) +
           " from the pixels";
}

// One finding of an in-process record, by its outcome.
std::string describe_one(const plv_record& r, int result, const plv_detail& detail)
{
    // The outcome is passed apart from the record because record_lines also asks for findings
    // other than r.result.
    switch (result) {
    case PLV_OUTCOME_FAULT:
        return describe_fault(r, detail);
    case PLV_OUTCOME_OVERRUN:
        return describe_overrun(r, detail);
    case PLV_OUTCOME_SOURCE_CHANGED:
        return *detail.changed_plane ? std::string("source changed: the routine wrote into its "
                                                   "source's ") +
                                           detail.changed_plane + " plane"
                                     : "source changed: the routine wrote into its source";
    default:
        break;
    }
    // The note on poison says "of them" and so leans on the pixel count that describe_difference
    // puts last.
    std::string text = describe_difference(r, detail);
    if (r.poison_pixels)
        text += "; " + std::to_string(r.poison_pixels) +
                " of them hold the values of the "
                "padding's poison: the routine read past its row";
    return text;
}

// One record can hold findings from different layouts, so the layout is looked up by finding;
// outcomes without a field of their own fall to the one for differences.
int layout_of(const plv_record& r, int result)
{
    return result == PLV_OUTCOME_FAULT            ? r.fault_layout
           : result == PLV_OUTCOME_OVERRUN        ? r.overrun_layout
           : result == PLV_OUTCOME_SOURCE_CHANGED ? r.changed_layout
                                                  : r.differs_layout;
}

}  // namespace

// Fixed words for the outcomes; a value outside the cases reads as "unreadable", just as
// PLV_OUTCOME_UNREADABLE itself does.
const char* result_name(int result)
{
    switch (result) {
    case PLV_OUTCOME_SAME:
        return "same";
    case PLV_OUTCOME_DIFFERS:
        return "differs";
    case PLV_OUTCOME_MISSING:
        return "missing";
    case PLV_OUTCOME_OVERRUN:
        return "overrun";
    case PLV_OUTCOME_FAULT:
        return "fault";
    case PLV_OUTCOME_SOURCE_CHANGED:
        return "source_changed";
    default:
        break;
    }
    return "unreadable";
}

// Keeps to the same cases as result_name, so a new outcome needs adding in both; until then it
// would be marked as trouble in the tables.
crop_mark mark_of(int result)
{
    switch (result) {
    case PLV_OUTCOME_SAME:
        return mark_same;
    case PLV_OUTCOME_DIFFERS:
        return mark_differs;
    case PLV_OUTCOME_MISSING:
        return mark_missing;
    case PLV_OUTCOME_OVERRUN:
        return mark_overrun;
    case PLV_OUTCOME_FAULT:
        return mark_fault;
    case PLV_OUTCOME_SOURCE_CHANGED:
        return mark_source_changed;
    default:
        break;
    }
    return mark_trouble;
}

namespace {

// The cause in words, of a plane where the target has several: what the
// plane holds, or its cause and the chroma size it shows.
std::string cause_words(const plv_record& r, const plv_detail& detail)
{
    // A plane can be narrower than the picture, and the cause has to be described against the
    // width of the rows it was found in.
    const int width = detail.differs_plane_width ? detail.differs_plane_width : r.compared.width;
    if (!*detail.differs_plane)
        return describe_cause(r.cause, detail, width, r.value_bits);
    const std::string plane = std::string("the ") + detail.differs_plane + " plane";
    // Finding another plane's samples, or swapped pairs, explains the difference by itself, so
    // these return before the general cause is worded.
    if (detail.differs_holds_kind == 1)
        return plane + " holds the " + detail.differs_plane_holds + " plane's samples";
    if (detail.differs_holds_kind == 2)
        return plane + " holds its pairs the other way round: " + detail.differs_plane_holds +
               ", not " + detail.differs_plane;
    std::string text = plane + ": " + describe_cause(r.cause, detail, width, r.value_bits);
    // The two roundings part only at odd sizes: for w = 5, w / 2 is 2 and (w + 1) / 2 is 3, while
    // for w = 4 both are 2.
    if (detail.chroma_rounding == 1)
        text += ": a chroma width of w / 2, not (w + 1) / 2";
    else if (detail.chroma_rounding == 2)
        text += ": a chroma height of h / 2, not (h + 1) / 2";
    return text;
}

}  // namespace

std::string view_caption(const plv_record& r, const plv_detail& detail)
{
    // A record may have no actual name, in which case the caption starts with the expected one
    // alone.
    const std::string names = shown_text(r.expected) + (r.actual ? " " + shown_text(r.actual) : "");
    // A known cause takes the place of the list of differences, which would only repeat its
    // effects.
    if (r.has_cause)
        return names + ": " + cause_words(r, detail);
    return names + ": " +
           (r.result == PLV_OUTCOME_SAME ? "the same" : describe_difference(r, detail));
}

// Joins up to three parts with "; ": header bytes, palette entries and pixels. Values are given as
// found first, then as expected. When no part has a count the result is empty.
std::string describe_difference(const plv_record& r, const plv_detail& detail)
{
    // With another geometry the pixels have no common positions to compare, so only the geometry
    // is told.
    if (r.what == PLV_WHAT_GEOMETRY)
        return std::string("geometry differs: ") + r.geometry;
    std::string text;
    if (detail.header_bytes) {
        // The first differing byte is worded once and used in both forms: alone, or as in "3
        // header bytes differ, first header byte 18: 5, not 6".
        const std::string first = "header byte " + std::to_string(detail.header_first) + ": " +
                                  std::to_string(detail.header_actual) + ", not " +
                                  std::to_string(detail.header_expected);
        text = detail.header_bytes == 1
                   ? first
                   : std::to_string(detail.header_bytes) + " header bytes differ, first " + first;
    }
    if (r.palette_entries) {
        const std::string colours = rgb(r.actual_colour) + ", not " + rgb(r.expected_colour);
        if (r.palette_entries == 1)
            text += (text.empty() ? "" : "; ") + std::string("palette entry ") +
                    std::to_string(r.first_entry) + " differs: " + colours;
        else
            text += (text.empty() ? "" : "; ") + std::string("palette: ") +
                    std::to_string(r.palette_entries) + " entries differ, first " +
                    std::to_string(r.first_entry) + ": " + colours;
    }
    if (r.pixels) {
        if (!text.empty())
            text += "; ";
        if (*detail.differs_plane)
            text += std::string("the ") + detail.differs_plane + " plane: ";
        // The place and both values are those of the first differing pixel, also when many differ;
        // the box of columns and rows is added only then.
        const std::string at = "(" + std::to_string(r.first_x) + ", " + std::to_string(r.first_y) +
                               "): " + value_text(r.actual_value, r.value_bits) + ", not " +
                               value_text(r.expected_value, r.value_bits);
        if (r.pixels == 1)
            text += "1 pixel differs, at " + at;
        else
            text += std::to_string(r.pixels) + " pixels differ, first at " + at +
                    ", all in columns " + span(r.left, r.right) + ", rows " + span(r.top, r.bottom);
        // The plane described above is taken off the count: 3 differing planes give "and 2 other
        // planes differ", 2 give "and 1 other plane differs". A count of 0 gives -1 and adds
        // nothing.
        const int others = detail.planes_differ - 1;
        if (others > 0)
            text += "; and " + std::to_string(others) + " other plane" + (others == 1 ? "" : "s") +
                    " differ" + (others == 1 ? "s" : "");
    }
    return text;
}

std::string describe_finding(const plv_record& r, const plv_detail& detail)
{
    // A difference goes through describe_one only when the record has a layout, as an in-process
    // one does; that adds the note on poison read from the padding.
    if (r.result == PLV_OUTCOME_FAULT || r.result == PLV_OUTCOME_OVERRUN ||
        r.result == PLV_OUTCOME_SOURCE_CHANGED || (r.result == PLV_OUTCOME_DIFFERS && r.layout))
        return describe_one(r, r.result, detail);
    return describe_difference(r, detail);
}

// The lines for one record: its main finding, then one "also" line for each other bit set in
// findings, then the cause. Bit 1 << outcome stands for an outcome, and the main one is skipped so
// that it isn't told twice.
std::string record_lines(const plv_record& r, const plv_detail& detail)
{
    if (r.result == PLV_OUTCOME_MISSING)
        return shown_text(r.expected) + ": missing: " + shown_text(r.reason) + "\n";
    // An empty result keeps these out of the list of records; the totals line still has their
    // numbers.
    if (r.result == PLV_OUTCOME_SAME || r.result == PLV_OUTCOME_UNREADABLE)
        return "";
    std::string lines = shown_text(r.expected) + " " + shown_text(r.actual) + ": " +
                        describe_finding(r, detail) + "\n";
    // An in-process record's other findings, in order of severity.
    for (const int result :
         {PLV_OUTCOME_FAULT, PLV_OUTCOME_OVERRUN, PLV_OUTCOME_SOURCE_CHANGED, PLV_OUTCOME_DIFFERS})
        if (result != r.result && (r.findings & (1 << result)))
            lines += "  also, in the " + std::string(layout_name(layout_of(r, result))) +
                     " layout: " + describe_one(r, result, detail) + "\n";
    if (r.has_cause)
        lines += "  cause: " + cause_words(r, detail) + "\n";
    return lines;
}

// The causes of a set's crops with their counts, the most frequent first. set.causes is indexed by
// kind and must have PLV_CAUSE_KINDS entries.
std::string causes_text(const plv_set& set)
{
    std::vector<std::pair<int, int>> counts;  // kind, count
    for (int kind = 0; kind < PLV_CAUSE_KINDS; ++kind)
        if (set.causes[kind])
            counts.push_back({kind, set.causes[kind]});
    // The stable sort keeps causes with equal counts in the order of their kinds, so the same set
    // gives the same text each time: counts of 3, 7 and 3 for kinds 1, 4 and 6 come out as 4, 1,
    // 6.
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string text;
    for (const auto& [kind, n] : counts)
        text += std::string(text.empty() ? "" : ", ") + cause_name(kind) + " " + std::to_string(n);
    return text;
}

// The rule, and for an in-process set what its crops came to: "all 64
// fault", "width % 16 != 0; 63 fault, 1 same".
std::string rule_text(const plv_set& set)
{
    if (*set.extension)
        return describe_rule(set.rule);  // files: differ or same
    const plv_counts& n = set.counts;
    std::string counts;
    int kinds = 0;
    const char* only = "";
    // The first element spells out std::pair because the type of the list is deduced from it; the
    // bare braces after it take that type.
    for (const auto& [count, word] : {std::pair{n.fault, "fault"},
                                      {n.overrun, "overrun"},
                                      {n.source_changed, "source changed"},
                                      {n.differ, "differ"}})
        if (count) {
            counts += (counts.empty() ? "" : ", ") + std::to_string(count) + " " + word;
            only = word;
            ++kinds;
        }
    // One kind of failure needs no second count, as in "all 64 fault"; with more the breakdown
    // follows, as in "all 64 fail: 60 fault, 4 differ".
    if (set.rule.kind == PLV_RULE_ALL)
        return "all " + std::to_string(set.rule.differ) + " " +
               (kinds == 1 ? std::string(only) : "fail: " + counts);
    // Added after the case where all fail, and not counted in kinds, since it is no failure.
    if (n.same)
        counts += ", " + std::to_string(n.same) + " same";
    // The crops the rule is about are the ones that fail, in any way.
    if (set.rule.kind == PLV_RULE_NO_FIT)
        return "none of that form fits the " + std::to_string(set.rule.differ) +
               (set.rule.differ == 1 ? " that fails; " : " that fail; ") + counts;
    return describe_rule(set.rule) + "; " + counts;
}

std::string rule_lines(const plv_set& set)
{
    // Without a rule the causes are left out as well, as they are shown only beneath one.
    if (set.rule.kind == PLV_RULE_NONE)
        return "";
    const std::string causes = causes_text(set);
    return "rule: " + rule_text(set) + "\n" + (causes.empty() ? "" : "causes: " + causes + "\n");
}

// details runs parallel to records: the same index in both must belong to the same record.
std::string text_report(const plv_result& result)
{
    std::string text;
    for (std::size_t i = 0; i < result.record_count; ++i)
        text += record_lines(result.records[i], result.details[i]);
    // Without sets the report ends here, before the tables, the "checked" line and the totals.
    if (!result.with_sets)
        return text;
    for (std::size_t s = 0; s < result.set_count; ++s) {
        const plv_set& set = result.sets[s];
        // A table for each range of rows (t, b) where the crops have them,
        // named as its crops are: PREFIX_m_k_t_b.
        std::map<std::pair<int, int>, crop_marks> tables;
        for (std::size_t i = 0; i < set.record_count; ++i) {
            // A set holds positions in result.records, not records of its own, so the position
            // also finds the matching detail.
            const std::size_t at = std::size_t(set.records[i]);
            const plv_record& r = result.records[at];
            const plv_detail& d = result.details[at];
            // The bottom index comes first in the key, so the tables are ordered by bottom and
            // then by top. If two records share all four numbers, the later one's mark stays.
            tables[{d.bottom_index, d.top_index}][{r.m, r.k}] = mark_of(r.result);
        }
        for (const auto& [rows, marks] : tables) {
            // A negative top index means that the crops have no range of rows. Otherwise the key's
            // order is turned round for the name: bottom 2 and top 1 give "_1_2".
            const std::string ending = rows.second < 0 ? std::string()
                                                       : "_" + std::to_string(rows.second) + "_" +
                                                             std::to_string(rows.first);
            text += crop_table(shown_text(set.prefix), ending + shown_text(set.extension), marks);
        }
        text += rule_lines(set);
    }
    if (result.checked)
        text += std::string("checked: ") + result.checked + "\n";
    return text + count_line(result.totals) + "\n";
}

// The first four numbers are written even when 0, so that the line keeps its shape; the rarer
// outcomes follow only when there are some.
std::string count_line(const plv_counts& n)
{
    std::string text = std::to_string(n.expected) + " expected: " + std::to_string(n.same) +
                       " same, " + std::to_string(n.differ) +
                       (n.differ == 1 ? " differs, " : " differ, ") + std::to_string(n.missing) +
                       " missing";
    if (n.unreadable)
        text += ", " + std::to_string(n.unreadable) + " unreadable";
    for (const auto& [count, word] : {std::pair{n.overrun, "overrun"},
                                      {n.fault, "fault"},
                                      {n.source_changed, "source changed"}})
        if (count)
            text += ", " + std::to_string(count) + " " + word;
    return text;
}

// Format 1 is JSON and 2 is JUnit; any other value gives the text form, which makes no use of
// name.
std::string trouble_report(const std::string& reason, const std::string& name, int format)
{
    if (format == 1)
        return trouble_json(reason, name);
    if (format == 2)
        return trouble_junit(reason, name);
    return "trouble: " + reason + "\n";
}

// Expects at least one file left out: a count of 0 would take the plural wording and still name an
// example.
std::string left_out_text(const plv_result& result)
{
    const std::string example = result.left_out_example;
    if (result.left_out == 1)
        return "left out 1 PNG file that is no expected picture: " + example;
    return "left out " + std::to_string(result.left_out) +
           " PNG files that are no expected pictures, such as " + example;
}
