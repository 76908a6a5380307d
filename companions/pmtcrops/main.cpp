// pmtcrops: cuts a set of crops of every alignment from any picture, as plorvane
// does for 640 x 400 DJP pictures with offsets and trims of 0 to 7, but for any
// ranges, rows, prefix and folder, as PMT or PNG files, with a manifest. With no
// options and a DJP it writes exactly plorvane's 64 files.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "companions/common/any_picture.h"
#include "companions/common/command_line.h"
#include "companions/common/file_io.h"
#include "companions/common/png_files.h"
#include "crop_plan.h"
#include "imagefiles/output_stream.h"
#include "imagefiles/picture_formats.h"
#include "imagefiles/platform.h"
#include "imagefiles/pmt_writer.h"

namespace {

const char program[] = "pmtcrops";
const char usage_text[] =
    "usage: pmtcrops [OPTIONS] PICTURE\n"
    "Cuts crops of every alignment from PICTURE (DJP, PMT or PNG): crop m, k covers\n"
    "columns m to width - 1 - k, and is written as PREFIX_m_k.pmt, k outer, m inner.\n"
    "  --left A-B       left offsets m (or one number; default 0-7)\n"
    "  --right A-B      right trims k (default 0-7)\n"
    "  --top N          rows dropped above (default 5)\n"
    "  --bottom N       rows dropped below (default 2)\n"
    "  --prefix NAME    the files' name prefix (default tst)\n"
    "  --directory DIR  the folder they go to, which must exist (default .)\n"
    "  --png            write indexed PNGs with their origin in oFFs instead\n"
    "  --manifest FILE  write a CSV of name, x, y, width and height ('-': stdout)\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n";

crop_plan plan;
std::string directory = ".";
bool as_png = false;
const char* manifest_name = nullptr;

const option_row options[] = {
    {"left", 0, true, [](const char* v) { return parse_range(v, plan.left); }},
    {"right", 0, true, [](const char* v) { return parse_range(v, plan.right); }},
    {"top", 0, true, [](const char* v) { return parse_rows(v, plan.top); }},
    {"bottom", 0, true, [](const char* v) { return parse_rows(v, plan.bottom); }},
    {"prefix", 0, true, [](const char* v) { return plan.prefix = v, std::string(); }},
    {"directory", 0, true, [](const char* v) { return directory = v, std::string(); }},
    {"png", 0, false, [](const char*) { return as_png = true, std::string(); }},
    {"manifest", 0, true, [](const char* v) { return manifest_name = v, std::string(); }},
};

// A count of the files written, rewritten in place on a terminal once the run
// has taken a second.
struct progress_line {
    bool shown = false;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now(), last = start;

    void update(std::size_t done, std::size_t total)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - start < std::chrono::seconds(1) || now - last < std::chrono::milliseconds(100))
            return;
        last = now;
        shown = true;
        std::fprintf(stderr, "\r%s: %zu of %zu files", program, done, total);
    }
    // Ends the line, before a message or at the end.
    void end()
    {
        if (shown)
            std::fputc('\n', stderr);
        shown = false;
    }
};

progress_line progress;

int failed(const std::string& name, const std::string& reason)
{
    progress.end();
    return report_failure(program, name.c_str(), reason);
}

// Writes one crop of p through the output stream; returns "" or the reason.
std::string write_crop(const std::string& path, const picture& p, const planned_crop& c, int x,
                       int y)
{
    const std::uint8_t* first = p.pixels.data() + std::size_t(c.row) * p.width + c.column;
    std::vector<std::uint8_t> png;
    if (as_png) {
        png_layout layout;
        layout.width = c.width;
        layout.height = c.height;
        layout.palette = p.palette.data();
        layout.pixels = first;
        layout.stride = std::size_t(p.width);
        layout.has_origin = true;
        layout.x = x;
        layout.y = y;
        if (std::string problem = encode_png(layout, png); !problem.empty())
            return problem;
    }
    open_output(path.c_str());
    if (write_error)
        return std::strerror(errno);
    if (as_png) {
        put_bytes(png.data(), png.size());
    } else {
        // As plorvane writes: the header, the palette, the rows straight from the picture.
        put_pmt_header(c.width, c.height, x, y);
        put_bytes(p.palette.data(), palette_bytes);
        for (int r = 0; r < c.height; ++r)
            put_bytes(first + std::size_t(r) * p.width, std::size_t(c.width));
    }
    if (close_output() != 0)
        return std::strerror(errno);
    return "";
}

int run(int argc, char** argv)
{
    const char* names[1];
    const command_line syntax{program, usage_text, 1, "needs one PICTURE", options};
    if (const int status = read_command_line(argc, argv, syntax, names); status >= 0)
        return status;
    const char* in_name = names[0];
    working_on(in_name);

    picture p;
    {
        std::vector<std::uint8_t> data;
        std::string notes;
        bool longer = false;  // a DJP may have anything after its pixels
        std::string problem = read_whole_input(in_name, max_input_bytes, data, &longer);
        if (problem.empty())
            problem = read_any_picture(data.data(), data.size(), p, notes, longer);
        if (!problem.empty())
            return report_failure(program, in_name, problem);
        if (!notes.empty())
            std::fprintf(stderr, "%s: %s: note: %s\n", program, in_name, notes.c_str());
    }
    if (const std::string problem = check_plan(plan, p.width, p.height); !problem.empty()) {
        std::fprintf(stderr, "%s: %s: %s\n", program, in_name, problem.c_str());
        return 2;
    }
    if (kind_of_file(directory.c_str()) != directory_file)
        return report_failure(program, directory.c_str(), "no such folder");

    // Origins in the coordinates of the first picture: a crop of a crop adds the
    // source's own origin. A PMT keeps each number in 16 bits.
    const long origin_x = p.has_origin ? p.x : 0, origin_y = p.has_origin ? p.y : 0;
    if (as_png && (origin_x + plan.left.high > 0x7FFFFFFF || origin_y + plan.top > 0x7FFFFFFF))
        return report_failure(program, in_name, "its crops' origins pass the 32 bits of oFFs");
    if (!as_png) {
        const long last_x = origin_x + plan.left.high, y = origin_y + plan.top;
        const long widest = long(p.width) - plan.left.low - plan.right.low;
        if (origin_x < 0 || origin_y < 0 || last_x > 65535 || y > 65535 || widest > 65535 ||
            p.height > 65535)
            return report_failure(program, in_name,
                                  "its crops do not fit a PMT's 16-bit fields (origin up to (" +
                                      std::to_string(last_x) + ", " + std::to_string(y) +
                                      "), width up to " + std::to_string(widest) +
                                      "); --png has no such bound");
    }

    const std::vector<planned_crop> crops = plan_crops(plan, p.width, p.height);
    const char* extension = as_png ? ".png" : ".pmt";
    const bool on_terminal = is_terminal(stderr);
    std::string manifest = "name,x,y,width,height\n";
    int status = 0;
    for (std::size_t i = 0; i < crops.size(); ++i) {
        const planned_crop& c = crops[i];
        const std::string name = c.name + extension;
        const std::string path = directory == "." ? name : directory + "/" + name;
        const int x = int(origin_x + c.column), y = int(origin_y + c.row);
        if (const std::string problem = write_crop(path, p, c, x, y); !problem.empty()) {
            status = failed(path, problem);
            continue;
        }
        manifest += name + "," + std::to_string(x) + "," + std::to_string(y) + "," +
                    std::to_string(c.width) + "," + std::to_string(c.height) + "\n";
        if (on_terminal)
            progress.update(i + 1, crops.size());
    }
    progress.end();
    if (manifest_name) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(manifest.data());
        if (const std::string problem = write_whole_output(manifest_name, bytes, manifest.size());
            !problem.empty())
            status = failed(manifest_name, problem);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) { return run_companion(program, run, argc, argv, 1); }
