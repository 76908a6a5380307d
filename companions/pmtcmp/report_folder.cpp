/*
 * Prepares a report folder, encodes pictures of differences as PNGs and writes them beside an HTML
 * page. prepare_report_folder must run first, since it deletes the files that the later steps
 * write anew. draw_report_view then runs pair by pair and leaves in report_views a file name or
 * the reason there is none. write_report comes last, because the page is built from those entries;
 * it also hands back the failures gathered on the way.
 */
#include "report_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "companions/common/file_io.h"
#include "png/png_files.h"
#include "reports/html_report.h"
#include "reports/reports.h"
#include "system/files.h"
#include "views/difference_view.h"

namespace {

const char page_name[] = "index.html";
const char lock_name[] = ".pmtcmp-lock";  // Windows' hold of the folder, while a run writes

std::string view_name(int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "view-%04d.png", n);
    return name;
}

// Whether name is one of the report's views, view-0001.png to the last.
bool is_view_name(const std::string& name)
{
    // Comparing with generated names keeps this in step with view_name and the limit:
    // view-0256.png matches, while view-0257.png and view-1.png do not.
    for (int n = 1; n <= report_most_views; ++n)
        if (name == view_name(n))
            return true;
    return false;
}

// Whether the file is a page pmtcmp wrote: its generator line comes early.
bool is_own_page(const std::string& path)
{
    std::vector<std::uint8_t> start;
    bool longer = false;
    if (read_whole_input(path.c_str(), 4096, start, &longer, true))
        return false;
    const std::string text(start.begin(), start.end());
    return text.rfind("<!DOCTYPE html>", 0) == 0 && text.find(html_generator) != std::string::npos;
}

}  // namespace

failure encode_view(const picture& expected, const picture& actual, const plv_record& c,
                    const std::string& caption, bool whole_area, std::vector<std::uint8_t>& png,
                    int& width, int& height)
{
    png_layout layout;
    layout.kind = png_rgb;
    layout.software = "pmtcmp " PLORVANE_VERSION;
    // Declared outside both branches because layout.pixels points into it until encode_png has
    // run.
    std::vector<std::uint8_t> rgb;
    if (whole_area) {
        rgb = difference_picture(expected, actual, c);
        layout.width = c.compared.width;
        layout.height = c.compared.height;
        layout.has_origin = true;
        layout.x = int(c.compared.x);  // one of the pictures' own origins
        layout.y = int(c.compared.y);
    } else {
        difference_view view = view_of_differences(expected, actual, c, caption);
        rgb = std::move(view.rgb);
        layout.width = view.width;
        layout.height = view.height;
    }
    layout.pixels = rgb.data();
    width = layout.width;
    height = layout.height;
    return encode_png(layout, png);
}

std::vector<std::string> report_outputs(const std::string& folder)
{
    // prepare_report_folder deletes in this order, so the page must stay first.
    std::vector<std::string> names{joined(folder, page_name)};
    for (int n = 1; n <= report_most_views; ++n)
        names.push_back(joined(folder, view_name(n)));
    return names;
}

failure prepare_report_folder(const std::string& folder)
{
    const auto [kind, why] = look_at_file(folder.c_str());
    if (kind == no_file) {
        // ENOENT alone means the folder is free to be made; another error is reported as it is.
        if (why != ENOENT)
            return std::strerror(why);
        std::error_code error;
        // Makes the last level of the path alone, so the parent must already exist.
        std::filesystem::create_directory(folder, error);
        if (error)
            return "cannot be made: " + error.message();
    } else if (kind != directory_file) {
        return "not a folder, which --html makes or writes into";
    }
    // Held for this run alone before it is looked at, until the run ends: a
    // second run into it is refused, never mixed with this one.
    const folder_holding holding = hold_folder(folder.c_str(), lock_name);
    switch (holding.hold) {
    case folder_held_elsewhere:
        return "another pmtcmp is writing a report into it; nothing is written";
    case folder_not_held:
        return std::string("cannot be held for this run: ") + std::strerror(holding.error);
    case folder_held:
        break;
    }
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error), end;
    // A failed increment ends the loop just as the last entry does, so error is tested again
    // below. Nothing is removed during this pass: one foreign entry refuses the folder with its
    // contents intact.
    for (; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::string path = joined(folder, name);
        // An index.html without pmtcmp's generator line refuses the folder, and so does a
        // directory bearing one of the accepted names.
        const bool own = name == page_name
                             ? look_at_file(path.c_str()).kind == regular_file && is_own_page(path)
                             : (is_view_name(name) || name == lock_name) &&  // ours, on Windows
                                   look_at_file(path.c_str()).kind == regular_file;
        if (!own)
            return "neither empty nor a report of pmtcmp's (it holds " + name +
                   "); it is left as it is";
    }
    if (error)
        return error.message();
    // An earlier report's files go before the first view is written, its page
    // first, so that a report cut short is never taken for a whole one.
    for (const std::string& name : report_outputs(folder)) {
        // remove reports no error for an absent file, so a report with three views passes through
        // all 257 names.
        std::filesystem::remove(name, error);
        if (error)
            return name + ": " + error.message();
    }
    return "";
}

encoded_view encode_pair_view(const picture& expected, const picture& actual, const outcome& o)
{
    encoded_view v;
    v.problem =
        encode_view(expected, actual, o.record, view_caption(record_with_strings(o), o.detail),
                    false, v.png, v.width, v.height);
    return v;
}

void draw_report_view(report_views& views, std::size_t record, const outcome& o,
                      const picture& expected, const picture& actual, const encoded_view* drawn)
{
    if (o.record.result != PLV_OUTCOME_DIFFERS || !o.geometry.empty())
        return;
    // Pairs that return above add no entry, so the vector can lag: if records 0 to 2 match and 3
    // differs, it grows from 0 to 4 entries. The reference below is taken afterwards, since resize
    // may move the elements.
    if (views.by_record.size() <= record)
        views.by_record.resize(record + 1);
    html_view& view = views.by_record[record];
    // Tested before tried goes up, so numbers run from 1 to 256, the range is_view_name accepts.
    if (views.tried == report_most_views) {
        view.why_none =
            "only the first " + std::to_string(report_most_views) + " pairs that differ get a view";
        return;
    }
    // Each view tried has a number of its own, written or not.
    const std::string file = view_name(++views.tried);
    // made lives as long as v, which can thus refer to either view without copying its PNG bytes.
    const encoded_view made = drawn ? encoded_view{} : encode_pair_view(expected, actual, o);
    const encoded_view& v = drawn ? *drawn : made;
    view.width = v.width;
    view.height = v.height;
    std::string why;
    if (v.problem) {
        view.why_none = v.problem.reason;
        why = "not written: " + v.problem.reason;
    } else if (const failure written =
                   write_whole_output(joined(views.folder, file).c_str(), v.png)) {
        view.why_none = file + ": " + written.reason;
        why = written.reason;
    } else {
        view.file = file;
        return;
    }
    // Reached by both kinds of failure. If view 2 fails, its number stays used and the next is
    // view-0003.png.
    views.problems.push_back({joined(views.folder, file), why});
}

std::vector<failure> write_report(const plv_result& result, report_views& views)
{
    // Records after the last pair drawn get empty entries here, so by_record matches the result
    // one for one.
    views.by_record.resize(result.record_count);
    std::vector<failure> problems = views.problems;
    const std::string page = html_report(result, views.by_record, PLORVANE_VERSION);
    const std::string name = joined(views.folder, page_name);
    if (const failure problem = write_whole_output(
            name.c_str(), reinterpret_cast<const std::uint8_t*>(page.data()), page.size());
        problem)
        problems.push_back({name, problem.reason});
    return problems;
}
