/*
 * Builds the page as one string, from the head through the notes and the sets to a section for
 * each record that is not the same. Sets hold record indices, and result.records, result.details
 * and views are read by that same index. set_table lays out one grid, and its links reach the
 * later sections because both take their id from anchor. Text from names, notes and reasons goes
 * through escaped or name_html before it joins the markup.
 */
#include "html_report.h"

#include <algorithm>
#include <climits>
#include <map>
#include <utility>
#include <vector>

#include "reports.h"
#include "utf8.h"

namespace {

std::string escaped(const std::string& text) { return markup_text(text, false); }

// A name on the page, and beside it its exact bytes where the page does not
// show it byte for byte (shown_as_is), so that two names are told apart.
std::string name_html(const std::string& name)
{
    // The result is finished markup, so callers add it as it is; escaping it again would show the
    // span as text.
    return escaped(name) + (shown_as_is(name)
                                ? ""
                                : " <span class=\"bytes\">(bytes " + hex_bytes(name) + ")</span>");
}

// Record 0 becomes r1. The table's links and the sections' ids both come from here, so they stay
// in step.
std::string anchor(std::size_t record) { return "r" + std::to_string(record + 1); }

const char style[] =
    "body{font-family:sans-serif;margin:1em 2em;background:#fff;color:#111}\n"
    "table.crops{border-collapse:collapse;margin:0.5em 0}\n"
    "table.crops th,table.crops td{border:1px solid #999;width:1.6em;height:1.6em;"
    "text-align:center;font-family:monospace;padding:0}\n"
    "table.crops td a{display:block;color:inherit;text-decoration:none}\n"
    "td.same{background:#c8ecc8}td.differs{background:#f4a0a0}td.missing{background:#f2dc8c}\n"
    "td.unreadable{background:#c8a8f0}td.overrun,td.fault,td.source_changed{background:#f0b070}\n"
    "td.none{background:#eee}\n"
    "pre{background:#f4f4f4;padding:0.5em;white-space:pre-wrap}\n"
    "section.record{border-top:1px solid #ccc;margin-top:1em}\n"
    "img.view{max-width:100%;height:auto;image-rendering:pixelated}\n";

// The set's table of the crops of one range of rows (t, b), or of every
// crop where they have none (-1, -1).
std::string set_table(const plv_result& result, const plv_set& set, std::pair<int, int> rows)
{
    // If two records share the same m and k within these rows, the later one takes the cell.
    std::map<std::pair<int, int>, std::size_t> at;  // (m, k) to its record
    // With these starting values, a range that matches no record leaves low above high, and both
    // loops below run zero times.
    int m_low = INT_MAX, m_high = INT_MIN, k_low = INT_MAX, k_high = INT_MIN;
    for (std::size_t i = 0; i < set.record_count; ++i) {
        const plv_record& r = result.records[set.records[i]];
        const plv_detail& d = result.details[set.records[i]];
        if (std::pair(d.top_index, d.bottom_index) != rows)
            continue;
        // The value kept is the index into result.records, not the position in the set, since
        // anchor and the lookup below need the former.
        at[{r.m, r.k}] = std::size_t(set.records[i]);
        m_low = std::min(m_low, r.m);
        m_high = std::max(m_high, r.m);
        k_low = std::min(k_low, r.k);
        k_high = std::max(k_high, r.k);
    }
    std::string html = "<table class=\"crops\">\n<tr><th>k\\m</th>";
    for (int m = m_low; m <= m_high; ++m)
        html += "<th>" + std::to_string(m) + "</th>";
    html += "</tr>\n";
    for (int k = k_low; k <= k_high; ++k) {
        html += "<tr><th>" + std::to_string(k) + "</th>";
        for (int m = m_low; m <= m_high; ++m) {
            const auto found = at.find({m, k});
            // A pair with no record, say m 3 and k 1 when only (3, 0) and (4, 1) exist, gets an
            // empty cell to keep the columns in line.
            if (found == at.end()) {
                html += "<td class=\"none\"></td>";
                continue;
            }
            const plv_record& r = result.records[found->second];
            const std::string mark(1, char(mark_of(r.result)));
            // The result's name serves as the class, so a colour shows only where style has a td
            // rule of that name. A cell that is the same has no link, as html_report writes no
            // section for it.
            html += std::string("<td class=\"") + result_name(r.result) + "\" title=\"" +
                    escaped(r.expected) + "\">" +
                    (r.result == PLV_OUTCOME_SAME
                         ? mark
                         : "<a href=\"#" + anchor(found->second) + "\">" + mark + "</a>") +
                    "</td>";
        }
        html += "</tr>\n";
    }
    return html + "</table>\n";
}

}  // namespace

std::string html_report(const plv_result& result, const std::vector<html_view>& views,
                        const std::string& version)
{
    const std::string counts = count_line(result.totals);
    // html_generator ends inside the open content attribute, so the version follows after a space,
    // and the quote and bracket are closed here.
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n" +
                       std::string(html_generator) + " " + escaped(version) + "\">\n" +
                       "<title>pmtcmp: " + counts + "</title>\n<style>\n" + style +
                       "</style>\n</head>\n<body>\n<h1>pmtcmp: " + counts + "</h1>\n";
    if (result.note_count || result.left_out) {
        html += "<ul class=\"notes\">\n";
        for (std::size_t i = 0; i < result.note_count; ++i) {
            const plv_note& n = result.notes[i];
            // files counts the named file too: 3 reads as "and in 2 more".
            html += "<li>" + name_html(n.name) + ": note: " + escaped(n.text) +
                    (n.files > 1 ? " (and in " + std::to_string(n.files - 1) + " more)" : "") +
                    "</li>\n";
        }
        if (result.left_out)
            html += "<li>" + escaped(left_out_text(result)) + "</li>\n";
        html += "</ul>\n";
    }
    for (std::size_t s = 0; s < result.set_count; ++s) {
        const plv_set& set = result.sets[s];
        // A table for each range of rows (t, b) where the crops have them,
        // b outer, as the set's records come.
        std::vector<std::pair<int, int>> row_ranges;
        for (std::size_t i = 0; i < set.record_count; ++i) {
            const plv_detail& d = result.details[set.records[i]];
            const std::pair rows(d.top_index, d.bottom_index);
            if (std::find(row_ranges.begin(), row_ranges.end(), rows) == row_ranges.end())
                row_ranges.push_back(rows);
        }
        html += "<section class=\"set\">\n";
        for (const auto& rows : row_ranges) {
            // A negative first index means the crops have no row range. For (2, 5) the heading's
            // name ends in _2_5 before the extension.
            const std::string ending = rows.first < 0 ? std::string()
                                                      : "_" + std::to_string(rows.first) + "_" +
                                                            std::to_string(rows.second);
            html += "<h2>" + name_html(std::string(set.prefix) + "_m_k" + ending + set.extension) +
                    "</h2>\n" + set_table(result, set, rows);
        }
        html += "<p>left offset m across, right trim k down; " + count_line(set.counts) + "</p>\n";
        const std::string rule = rule_lines(set);
        if (!rule.empty())
            html += "<pre class=\"rule\">" + escaped(rule) + "</pre>\n";
        html += "</section>\n";
    }
    bool heading = false;
    for (std::size_t i = 0; i < result.record_count; ++i) {
        const plv_record& r = result.records[i];
        if (r.result == PLV_OUTCOME_SAME)
            continue;
        if (!heading) {
            html += "<h2>Not the same</h2>\n";
            heading = true;
        }
        // An unreadable record shows its reason in place of any report lines; for the others,
        // describe_finding fills in when record_lines gives nothing.
        std::string lines = record_lines(r, result.details[i]);
        if (r.result == PLV_OUTCOME_UNREADABLE)
            lines = std::string(r.trouble_name) + ": " + r.reason + "\n";
        else if (lines.empty())
            lines = describe_finding(r, result.details[i]) + "\n";
        html += "<section class=\"record " + std::string(result_name(r.result)) + "\" id=\"" +
                anchor(i) + "\">\n<h3>" + name_html(r.expected) + "</h3>\n<pre>" + escaped(lines) +
                "</pre>\n";
        // The two forms differ only when name_html added the bytes, so the actual name appears
        // only if the page does not show it exactly. The null test comes first because a string
        // can't be built from null.
        if (r.actual && name_html(r.actual) != escaped(r.actual))
            html += "<p class=\"bytes\">compared with " + name_html(r.actual) + "</p>\n";
        // views may be empty or short; a record past its end gets neither a picture nor a reason.
        const html_view* view = i < views.size() ? &views[i] : nullptr;
        if (view && !view->file.empty())
            html += "<p><img class=\"view\" src=\"" + escaped(view->file) + "\" width=\"" +
                    std::to_string(view->width) + "\" height=\"" + std::to_string(view->height) +
                    "\" alt=\"" + escaped(view_caption(r, result.details[i])) + "\"></p>\n";
        else if (view && !view->why_none.empty())
            html += "<p class=\"noview\">No view: " + escaped(view->why_none) + ".</p>\n";
        html += "</section>\n";
    }
    return html + "</body>\n</html>\n";
}
