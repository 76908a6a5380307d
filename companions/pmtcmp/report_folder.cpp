#include "report_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "companions/common/file_io.h"
#include "companions/common/png_files.h"
#include "engine/difference_view.h"
#include "engine/html_report.h"
#include "engine/reports.h"
#include "imagefiles/platform.h"

namespace {

const char page_name[] = "index.html";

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

// Why a record's view cannot be drawn from its files, or "" with the view written.
std::string draw_view(const std::string& folder, const plv_record& r, int n, picture_reader read,
                      bool with_palette, const placing& at, html_view& view)
{
    if (std::string(r.expected) == "-" || std::string(r.actual) == "-")
        return "standard input is read once, for the comparison";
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
        return error ? "cannot be made: " + error.message() : "";
    }
    if (kind != directory_file)
        return "not a folder, which --html makes or writes into";
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::string path = joined(folder, name);
        const bool own = name == page_name
                             ? kind_of_file(path.c_str()) == regular_file && is_own_page(path)
                             : is_view_name(name) && kind_of_file(path.c_str()) == regular_file;
        if (!own)
            return "neither empty nor a report of pmtcmp's (it holds " + name +
                   "); it is left as it is";
    }
    return error ? error.message() : "";
}

std::string write_report(const std::string& folder, const plv_result& result, picture_reader read,
                         bool with_palette, const placing& at)
{
    // The page goes first and comes back last, so that a report cut short
    // is never taken for a whole one.
    for (const std::string& name : report_outputs(folder)) {
        std::error_code error;
        std::filesystem::remove(name, error);
        if (error)
            return name + ": " + error.message();
    }
    std::vector<html_view> views(result.record_count);
    int drawn = 0;
    for (std::size_t i = 0; i < result.record_count; ++i) {
        const plv_record& r = result.records[i];
        if (r.result != PLV_DIFFERS || r.what == PLV_WHAT_GEOMETRY)
            continue;
        if (drawn == report_most_views) {
            views[i].why_none = "only the first " + std::to_string(report_most_views) +
                                " pairs that differ get a view";
            continue;
        }
        views[i].why_none = draw_view(folder, r, drawn + 1, read, with_palette, at, views[i]);
        if (!views[i].file.empty())
            ++drawn;
    }
    const std::string page = html_report(result, views, PLORVANE_VERSION);
    const std::string name = joined(folder, page_name);
    const std::string problem = write_whole_output(
        name.c_str(), reinterpret_cast<const std::uint8_t*>(page.data()), page.size());
    return problem.empty() ? "" : name + ": " + problem;
}
