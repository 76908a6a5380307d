/*
 * Formats the timings of routines against a reference as a text table, a JSON object, CSV or an
 * HTML page, and returns the whole output as one string. speed_report picks the writer. The text
 * and HTML writers share rows_of, heading and summary_lines: they put the variants side by side,
 * one line per crop and layout, and so depend on the timings being grouped by variant in the
 * variants' order. The JSON and CSV writers go through the timings one by one as they are stored
 * and need no such grouping.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "reports.h"
#include "utf8.h"

namespace {

// The default format shows four significant digits and, through its #, keeps trailing zeros, so
// 0.5 becomes 0.5000 and a column of times has a steady precision.
std::string number(double x, const char* format = "%#.4g")
{
    char text[48];
    // snprintf stops at the size of text and ends it with a null, so a longer number is cut to 47
    // characters rather than written past the array.
    std::snprintf(text, sizeof text, format, x);
    return text;
}
// The spread is stored as a fraction: 0.034 is shown as 3.4%.
std::string percent(double spread) { return number(100 * spread, "%.1f") + "%"; }

// A variant's timings: they lie together, each variant's in the same crop
// and layout order.
struct variant_rows {
    // Points into the timings of the plv_speed itself, so a row must not be used after that array
    // is gone.
    const plv_timing* first;
    std::size_t count;
};
// Splits the timings into one run per variant in a single pass. The result has an entry for each
// variant, in the variants' order, so its index is also the variant's.
std::vector<variant_rows> rows_of(const plv_speed& s)
{
    std::vector<variant_rows> rows;
    std::size_t at = 0;
    for (std::size_t v = 0; v < s.variant_count; ++v) {
        std::size_t n = 0;
        // Takes timings while their variant has the current name, comparing the text and not the
        // pointers. For variants A and B with timings A A A B B, A gets 3 rows from index 0 and B
        // gets 2 from index 3. A variant whose name does not come next gets a count of 0, and the
        // position stays where it was.
        while (at + n < s.timing_count &&
               std::string(s.timings[at + n].variant) == s.variants[v].name)
            ++n;
        rows.push_back({s.timings + at, n});
        at += n;
    }
    return rows;
}

// The lines after the table: each variant's time against the reference's,
// its slowest crop and its budget.
std::vector<std::string> summary_lines(const plv_speed& s)
{
    // Each variant gives one line that starts with its name, followed by lines indented by two
    // spaces. html tells the two kinds apart by that indent, so a change to it must be made there
    // too.
    std::vector<std::string> lines;
    for (std::size_t v = 0; v < s.variant_count; ++v) {
        const plv_speed_variant& x = s.variants[v];
        // A speed-up below 1 is turned over to read as a slowdown: 0.5 gives 2.00 times as slow,
        // while 2 gives 2.00 times as fast. A value that is not above 0 is shown as 0.00 instead
        // of being divided by.
        const double up = x.speedup;
        lines.push_back(std::string(x.name) + ": " + number(x.routine_ns) +
                        " ns a pixel against the reference's " + number(x.reference_ns) + ": " +
                        (up >= 1 ? number(up, "%.2f") + " times as fast"
                                 : number(up > 0 ? 1 / up : 0, "%.2f") + " times as slow"));
        lines.push_back(std::string("  slowest: ") + x.slowest_words);
        // A budget of 0 or less adds no line. The budget is a ratio of times, the inverse of a
        // speed-up: a speed-up of 0.8 is 1.25 times the reference's time, which exceeds a budget
        // of 1.20. The verdict itself is read from over_budget and not worked out here from the
        // rounded figures.
        if (s.budget > 0)
            lines.push_back(
                std::string("  budget: ") + (x.over_budget ? "over it: " : "within it: ") +
                number(up > 0 ? 1 / up : 0, "%.2f") +
                " times the reference's time, against at most " + number(s.budget, "%.2f"));
    }
    return lines;
}

std::string heading(const plv_speed& s)
{
    // The number of crops and layouts is taken from the first variant alone, and is 0 when there
    // are no variants, where rows_of returns an empty list.
    return "timed: " + std::to_string(s.variant_count ? rows_of(s)[0].count : 0) +
           " crops and layouts a variant, the median of " + std::to_string(s.samples) +
           " samples of about " + std::to_string(s.sample_us) + " us a side, by " + s.clock +
           "; nanoseconds a pixel, their spread (the interquartile range over the median) and "
           "the speed-up over the reference" +
           s.left_out;
}

std::string text(const plv_speed& s)
{
    const std::vector<variant_rows> rows = rows_of(s);
    std::vector<std::vector<std::string>> table;
    // Six columns describe the crop and the reference, and each variant adds three. The cells
    // pushed for a line below must keep this order and number, since the widths are sized by the
    // head.
    std::vector<std::string> head = {"crop", "layout", "first", "width", "reference", "spread"};
    for (std::size_t v = 0; v < s.variant_count; ++v) {
        head.push_back(shown_text(s.variants[v].name));
        head.push_back("spread");
        head.push_back("speed-up");
    }
    table.push_back(head);
    // The first variant decides how many lines the table has and which crop and layout each one
    // stands for.
    const std::size_t n = rows.empty() ? 0 : rows[0].count;
    for (std::size_t i = 0; i < n; ++i) {
        // The reference's time and spread shown on a line are those measured with the first
        // variant; the ones stored with the other variants appear only in JSON and CSV.
        const plv_timing& e = rows[0].first[i];
        std::vector<std::string> line = {
            shown_text(e.crop),      layout_name(e.layout),  std::to_string(e.source_first),
            std::to_string(e.width), number(e.reference_ns), percent(e.reference_spread)};
        for (const variant_rows& r : rows) {
            // Rows are matched by position, not by crop name, which is why every variant must have
            // its timings in the same order. A variant with fewer rows than the first, but at
            // least one, repeats its last: with 3 rows, line index 4 uses index 2.
            const plv_timing& x = r.first[std::min(i, r.count - 1)];
            line.push_back(number(x.routine_ns));
            line.push_back(percent(x.routine_spread));
            line.push_back(number(x.speedup, "%.2f"));
        }
        table.push_back(line);
    }
    // The widths need a pass over the whole table, head included, before any line can be padded.
    std::vector<std::size_t> width(head.size(), 0);
    for (const auto& line : table)
        for (std::size_t j = 0; j < line.size(); ++j)
            width[j] = std::max(width[j], line[j].size());
    std::string out = shown_text(heading(s)) + "\n";
    for (const auto& line : table) {
        std::string row;
        // Pads each cell to its column's width plus two spaces: a 5-character cell in a column 9
        // wide gets 6. The last cell gets none, so padding leaves no blanks at the line's end.
        for (std::size_t j = 0; j < line.size(); ++j)
            row += line[j] +
                   (j + 1 < line.size() ? std::string(width[j] - line[j].size() + 2, ' ') : "");
        out += row + "\n";
    }
    for (const std::string& line : summary_lines(s))
        out += shown_text(line) + "\n";
    return out;
}

std::string json(const plv_speed& s)
{
    // Only the name is quoted here. The value goes in as it is, so a caller passes text through
    // json_quoted first and numbers or true and false bare.
    auto field = [](const char* name, const std::string& value) {
        return json_quoted(name) + ":" + value;
    };
    // Uses %.6g and not number's default, whose # can leave a bare point, as in 1234., which JSON
    // does not accept as a number.
    auto real = [](double x) { return number(x, "%.6g"); };
    std::string out =
        "{" + field("clock", json_quoted(s.clock)) + "," +
        field("samples", std::to_string(s.samples)) + "," +
        field("sample_us", std::to_string(s.sample_us)) + "," + field("budget", real(s.budget)) +
        "," + field("left_out", json_quoted(s.left_out)) + "," + json_quoted("variants") + ":[";
    for (std::size_t v = 0; v < s.variant_count; ++v) {
        // slowest and fastest are indexes into the whole timings array, not into the variant's own
        // rows, so they are used on s.timings directly.
        const plv_speed_variant& x = s.variants[v];
        out += std::string(v ? "," : "") + "{" + field("name", json_quoted(x.name)) + "," +
               field("ns_per_pixel", real(x.routine_ns)) + "," +
               field("reference_ns_per_pixel", real(x.reference_ns)) + "," +
               field("speedup", real(x.speedup)) + "," +
               field("slowest", json_quoted(s.timings[x.slowest].crop)) + "," +
               field("slowest_layout", json_quoted(layout_name(s.timings[x.slowest].layout))) +
               "," + field("fastest", json_quoted(s.timings[x.fastest].crop)) + "," +
               field("fastest_layout", json_quoted(layout_name(s.timings[x.fastest].layout))) +
               "," + field("slowest_words", json_quoted(x.slowest_words)) + "," +
               field("over_budget", x.over_budget ? "true" : "false") + "}";
    }
    out += "]," + json_quoted("timings") + ":[";
    // Written flat, with the variant's name in each object, so a reader can group or filter the
    // timings without relying on their order.
    for (std::size_t i = 0; i < s.timing_count; ++i) {
        const plv_timing& e = s.timings[i];
        out += std::string(i ? "," : "") + "{" + field("variant", json_quoted(e.variant)) + "," +
               field("crop", json_quoted(e.crop)) + "," + field("m", std::to_string(e.m)) + "," +
               field("k", std::to_string(e.k)) + "," + field("t", std::to_string(e.t)) + "," +
               field("b", std::to_string(e.b)) + "," +
               field("layout", json_quoted(layout_name(e.layout))) + "," +
               field("width", std::to_string(e.width)) + "," +
               field("height", std::to_string(e.height)) + "," +
               field("source_first", std::to_string(e.source_first)) + "," +
               field("target_first", std::to_string(e.target_first)) + "," +
               field("routine_calls", std::to_string(e.routine_calls)) + "," +
               field("reference_calls", std::to_string(e.reference_calls)) + "," +
               field("ns_per_pixel", real(e.routine_ns)) + "," +
               field("spread", real(e.routine_spread)) + "," +
               field("reference_ns_per_pixel", real(e.reference_ns)) + "," +
               field("reference_spread", real(e.reference_spread)) + "," +
               field("ticks_per_pixel", real(e.routine_ticks)) + "," +
               field("reference_ticks_per_pixel", real(e.reference_ticks)) + "," +
               field("speedup", real(e.speedup)) + "}";
    }
    return out + "]}\n";
}

// A CSV field: quoted where it holds a comma, a quote or a line end.
std::string csv_field(const std::string& text)
{
    // The check for special characters and the quoting both work on the text valid_utf8 returns,
    // which is also what is written.
    const std::string valid = valid_utf8(text, false);
    if (valid.find_first_of(",\"\r\n") == std::string::npos)
        return valid;
    // Inside the quotes a quote is doubled: the field a"b,c is written as "a""b,c". Commas and
    // line ends stay as they are.
    std::string out = "\"";
    for (const char c : valid)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string csv(const plv_speed& s)
{
    // The names here and the fields below are matched by position alone, 20 of each, so a column
    // must be added or moved in both places. The summary, the budget and the left-out note have no
    // place in this format.
    std::string out =
        "variant,crop,m,k,t,b,layout,width,height,source_first,target_first,routine_calls,"
        "reference_calls,ns_per_pixel,spread,reference_ns_per_pixel,reference_spread,"
        "ticks_per_pixel,reference_ticks_per_pixel,speedup\n";
    for (std::size_t i = 0; i < s.timing_count; ++i) {
        const plv_timing& e = s.timings[i];
        const std::vector<std::string> fields = {csv_field(e.variant),
                                                 csv_field(e.crop),
                                                 std::to_string(e.m),
                                                 std::to_string(e.k),
                                                 std::to_string(e.t),
                                                 std::to_string(e.b),
                                                 layout_name(e.layout),
                                                 std::to_string(e.width),
                                                 std::to_string(e.height),
                                                 std::to_string(e.source_first),
                                                 std::to_string(e.target_first),
                                                 std::to_string(e.routine_calls),
                                                 std::to_string(e.reference_calls),
                                                 number(e.routine_ns, "%.6g"),
                                                 number(e.routine_spread, "%.6g"),
                                                 number(e.reference_ns, "%.6g"),
                                                 number(e.reference_spread, "%.6g"),
                                                 number(e.routine_ticks, "%.6g"),
                                                 number(e.reference_ticks, "%.6g"),
                                                 number(e.speedup, "%.6g")};
        // A comma follows each field but the last, which gets the line end instead.
        for (std::size_t j = 0; j < fields.size(); ++j)
            out += fields[j] + (j + 1 < fields.size() ? "," : "\n");
    }
    return out;
}

std::string html(const plv_speed& s)
{
    auto escaped = [](const std::string& t) { return markup_text(t, false); };
    const std::vector<variant_rows> rows = rows_of(s);
    std::string names;
    for (std::size_t v = 0; v < s.variant_count; ++v)
        names += (v ? ", " : "") + escaped(s.variants[v].name);
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Speed: " +
        names +
        "</title>\n<style>\nbody{font-family:sans-serif;margin:1.5em}\n"
        "table{border-collapse:collapse}\n"
        "td,th{padding:.2em .6em;border-bottom:1px solid #ddd;text-align:right}\n"
        "td:nth-child(-n+2),th:nth-child(-n+2){text-align:left}\n"
        "tr.slowest td{background:#fde2e1}\ntr.fastest td{background:#e3f4e1}\n"
        "</style>\n</head>\n<body>\n<h1>Speed: " +
        names + "</h1>\n<p>" + escaped(heading(s)) + "</p>\n<ul>\n";
    // A variant's line, and under it its own (the text's indented lines;
    // every variant has its slowest).
    bool first = true;
    // A variant's line opens an item and a nested list, and its indented lines fill that list.
    // Both stay open until the next variant's line closes them, or the code after the loop does
    // for the last one. With no variants first stays true, and nothing is closed that was not
    // opened.
    for (const std::string& line : summary_lines(s)) {
        if (line.rfind("  ", 0) == 0) {
            out += "<li>" + escaped(line.substr(2)) + "</li>\n";
            continue;
        }
        out += std::string(first ? "" : "</ul></li>\n") + "<li>" + escaped(line) + "<ul>\n";
        first = false;
    }
    if (!first)
        out += "</ul></li>\n";
    out += "</ul>\n<table>\n<tr><th>crop</th><th>layout</th><th>first byte</th><th>width</th>"
           "<th>reference ns/pixel</th><th>spread</th>";
    for (std::size_t v = 0; v < s.variant_count; ++v)
        out +=
            "<th>" + escaped(s.variants[v].name) + " ns/pixel</th><th>spread</th><th>speed-up</th>";
    out += "</tr>\n";
    const std::size_t n = rows.empty() ? 0 : rows[0].count;
    for (std::size_t i = 0; i < n; ++i) {
        const plv_timing& e = rows[0].first[i];
        // The first variant's slowest and fastest rows marked.
        const std::size_t index = std::size_t(&e - s.timings);
        // slowest is tested first, so when one row is both, as with a single timing, it is marked
        // as the slowest.
        const char* mark = s.variant_count && index == s.variants[0].slowest ? " class=\"slowest\""
                           : s.variant_count && index == s.variants[0].fastest
                               ? " class=\"fastest\""
                               : "";
        out += std::string("<tr") + mark + "><td>" + escaped(e.crop) + "</td><td>" +
               layout_name(e.layout) + "</td><td>" + std::to_string(e.source_first) + "</td><td>" +
               std::to_string(e.width) + "</td><td>" + number(e.reference_ns) + "</td><td>" +
               percent(e.reference_spread) + "</td>";
        for (const variant_rows& r : rows) {
            // Matched by position and held at the variant's last row, as in the text table, so
            // both formats show the same figures on the same line.
            const plv_timing& x = r.first[std::min(i, r.count - 1)];
            out += "<td>" + number(x.routine_ns) + "</td><td>" + percent(x.routine_spread) +
                   "</td><td>" + number(x.speedup, "%.2f") + "</td>";
        }
        out += "</tr>\n";
    }
    return out + "</table>\n</body>\n</html>\n";
}

}  // namespace

std::string speed_report(const plv_speed& s, int format)
{
    switch (format) {
    case PLV_FORMAT_JSON:
        return json(s);
    case PLV_FORMAT_CSV:
        return csv(s);
    case PLV_FORMAT_HTML:
        return html(s);
    // A format other than the three above, PLV_FORMAT_TEXT included, gives the text table.
    default:
        return text(s);
    }
}
