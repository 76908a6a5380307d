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
    if (!read_whole_input(path.c_str(), 4096, start, &longer, true).empty())
        return false;
    const std::string text(start.begin(), start.end());
    return text.rfind("<!DOCTYPE html>", 0) == 0 && text.find(html_generator) != std::string::npos;
}

// Why a record's view cannot be drawn from its files, or "" with the view
// written; lost when the view was promised (its pair read from files).
std::string draw_view(const std::string& folder, const plv_record& r, int n, picture_reader read,
                      bool with_palette, const placing& at, html_view& view, bool& lost)
{
    lost = false;
    if (std::string(r.expected) == "-" || std::string(r.actual) == "-")
        return "standard input is read once, for the comparison";
    lost = true;
    picture e, a;
    for (const auto& [name, p] : {std::pair{r.expected, &e}, {r.actual, &a}})
        if (const std::string problem = read(name, *p); !problem.empty())
            return std::string(name) + " cannot be read again: " + problem;
    const comparison c = compare_pictures(e, a, with_palette, at);
    if (c.no_place != place_known || !c.geometry.empty() || c.pixels != r.pixels ||
        c.palette_entries != r.palette_entries)
        return "the files changed after they were compared";
    std::vector<std::uint8_t> png;
    if (const std::string problem =
            encode_view(e, a, c, view_caption(r), false, png, view.width, view.height);
        !problem.empty())
        return problem;
    const std::string file = view_name(n);
    if (const std::string problem = write_whole_output(joined(folder, file).c_str(), png);
        !problem.empty())
        return file + ": " + problem;
    view.file = file;
    lost = false;
    return "";
}

}  // namespace

std::string encode_view(const picture& expected, const picture& actual, const comparison& c,
                        const std::string& caption, bool whole_area, std::vector<std::uint8_t>& png,
                        int& width, int& height)
{
    png_layout layout;
    layout.kind = png_rgb;
    layout.software = "pmtcmp " PLORVANE_VERSION;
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
    std::vector<std::string> names{joined(folder, page_name)};
    for (int n = 1; n <= report_most_views; ++n)
        names.push_back(joined(folder, view_name(n)));
    return names;
}

std::string prepare_report_folder(const std::string& folder)
{
    errno = 0;
    const file_kind kind = kind_of_file(folder.c_str());
    if (kind == no_file) {
        if (errno != ENOENT)
            return std::strerror(errno);
        std::error_code error;
        std::filesystem::create_directory(folder, error);
        if (error)
            return "cannot be made: " + error.message();
    } else if (kind != directory_file) {
        return "not a folder, which --html makes or writes into";
    }
    // Held for this run alone before it is looked at, until the run ends: a
    // second run into it is refused, never mixed with this one.
    switch (hold_folder(folder.c_str(), lock_name)) {
    case 0:
        return "another pmtcmp is writing a report into it; nothing is written";
    case -1:
        return std::string("cannot be held for this run: ") + std::strerror(errno);
    default:
        break;
    }
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::string path = joined(folder, name);
        const bool own = name == page_name
                             ? kind_of_file(path.c_str()) == regular_file && is_own_page(path)
                             : (is_view_name(name) || name == lock_name) &&  // ours, on Windows
                                   kind_of_file(path.c_str()) == regular_file;
        if (!own)
            return "neither empty nor a report of pmtcmp's (it holds " + name +
                   "); it is left as it is";
    }
    return error ? error.message() : "";
}

std::vector<report_problem> write_report(const std::string& folder, const plv_result& result,
                                         picture_reader read, bool with_palette, const placing& at)
{
    // The page goes first and comes back last, so that a report cut short
    // is never taken for a whole one.
    for (const std::string& name : report_outputs(folder)) {
        std::error_code error;
        std::filesystem::remove(name, error);
        if (error)
            return {{name, error.message()}};
    }
    std::vector<report_problem> problems;
    std::vector<html_view> views(result.record_count);
    int tried = 0;  // each view tried has a number of its own, written or not
    for (std::size_t i = 0; i < result.record_count; ++i) {
        const plv_record& r = result.records[i];
        if (r.result != PLV_DIFFERS || r.what == PLV_WHAT_GEOMETRY)
            continue;
        if (tried == report_most_views) {
            views[i].why_none = "only the first " + std::to_string(report_most_views) +
                                " pairs that differ get a view";
            continue;
        }
        bool lost = false;
        views[i].why_none = draw_view(folder, r, tried + 1, read, with_palette, at, views[i], lost);
        if (lost || !views[i].file.empty())
            ++tried;
        if (lost) {
            // The view's own file, and the reason without its name.
            const std::string file = view_name(tried), &why = views[i].why_none;
            problems.push_back({joined(folder, file), why.rfind(file + ": ", 0) == 0
                                                          ? why.substr(file.size() + 2)
                                                          : "not written: " + why});
        }
    }
    const std::string page = html_report(result, views, PLORVANE_VERSION);
    const std::string name = joined(folder, page_name);
    if (const std::string problem = write_whole_output(
            name.c_str(), reinterpret_cast<const std::uint8_t*>(page.data()), page.size());
        !problem.empty())
        problems.push_back({name, problem});
    return problems;
}
