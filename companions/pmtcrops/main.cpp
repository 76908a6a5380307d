// pmtcrops: cuts a set of crops of every alignment from any picture, as plorvane
// does for 640 x 400 DJP pictures with offsets and trims of 0 to 7, but for any
// ranges, rows, prefix and folder, as PMT or PNG files, with a manifest. With no
// options and a DJP it writes exactly plorvane's 64 files.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "base/picture_formats.h"
#include "companions/common/any_picture.h"
#include "companions/common/blind_spots.h"
#include "companions/common/command_line.h"
#include "companions/common/file_io.h"
#include "crop_plan.h"
#include "imagefiles/output_stream.h"
#include "imagefiles/pmt_writer.h"
#include "in_order.h"
#include "png/png_files.h"
#include "system/files.h"

namespace {

const char program[] = "pmtcrops";
const char usage_text[] =
    "usage: pmtcrops [OPTIONS] PICTURE\n"
    "Cuts crops of every alignment from PICTURE (DJP, PMT or PNG): crop m, k covers\n"
    "columns m to width - 1 - k, and is written as PREFIX_m_k.pmt, k outer, m inner.\n"
    "  --left A-B       left offsets m (or one number; default 0-7)\n"
    "  --right A-B      right trims k (default 0-7)\n"
    "  --top A-B        rows dropped above t (or one number; default 5)\n"
    "  --bottom A-B     rows dropped below b (default 2); where either is a\n"
    "                   range, crops are PREFIX_m_k_t_b, b outer, then t, k, m\n"
    "  --prefix NAME    the files' name prefix (default tst)\n"
    "  --directory DIR  the folder they go to, which must exist (default .)\n"
    "  --png            write indexed PNGs with their origin in oFFs instead\n"
    "  --manifest FILE  write a CSV of name, x, y, width and height, and m, k, t\n"
    "                   and b where crops are named by four ('-': stdout)\n"
    "  --jobs N         encode PNGs on N threads (default: one per core)\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n";

crop_plan plan;
std::string directory = ".";
bool as_png = false;
const char* manifest_name = nullptr;
// Threads that encode PNG crops: as many as the machine has.
unsigned jobs = std::max(1u, std::thread::hardware_concurrency());

failure parse_jobs(const char* value)
{
    int n = 0;
    if (!read_decimal(value, 3, n) || n < 1)
        return std::string("'") + value + "' is no number of threads (1 to 999)";
    jobs = unsigned(n);
    return "";
}

const option_row options[] = {
    {"left", 0, true, [](const char* v) { return parse_range(v, plan.left); }},
    {"right", 0, true, [](const char* v) { return parse_range(v, plan.right); }},
    {"top", 0, true, [](const char* v) { return parse_range(v, plan.top); }},
    {"bottom", 0, true, [](const char* v) { return parse_range(v, plan.bottom); }},
    {"prefix", 0, true, [](const char* v) { return plan.prefix = v, failure(); }},
    {"directory", 0, true, [](const char* v) { return take_name(v, directory); }},
    {"png", 0, false, [](const char*) { return as_png = true, failure(); }},
    {"manifest", 0, true, [](const char* v) { return take_name(v, manifest_name); }},
    {"jobs", 0, true, parse_jobs},
};

// A count of the files written, rewritten in place on a terminal once the run
// has taken a second; the line left at the end is the final count.
struct progress_line {
    bool shown = false;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now(), last = start;

    void show(std::size_t written, std::size_t total)
    {
        shown = true;
        std::fprintf(stderr, "\r%s: %zu of %zu files", program, written, total);
    }
    void update(std::size_t written, std::size_t total)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - start < std::chrono::seconds(1) || now - last < std::chrono::milliseconds(100))
            return;
        last = now;
        show(written, total);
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
    return report_failure(name, reason);
}

// The PNG file of one crop of p, at (x, y) of the first picture, or why it
// could not be made.
failure encode_crop(const picture& p, const planned_crop& c, int x, int y,
                    std::vector<std::uint8_t>& png)
{
    png_layout layout;
    layout.width = c.width;
    layout.height = c.height;
    layout.palette = p.palette.data();
    layout.pixels = p.pixels.data() + std::size_t(c.row) * p.width + c.column;
    layout.stride = std::size_t(p.width);
    layout.has_origin = true;
    layout.x = x;
    layout.y = y;
    return encode_png(layout, png);
}

// Writes one crop through the output stream: its PNG bytes, or as a PMT
// straight from p.
failure write_crop(const std::string& path, const picture& p, const planned_crop& c, int x, int y,
                   const std::vector<std::uint8_t>* png)
{
    open_output(path.c_str());
    if (write_error)
        return std::strerror(errno);
    if (png)
        put_bytes(png->data(), png->size());
    else
        put_pmt_file(p.palette.data(), p.pixels.data() + std::size_t(c.row) * p.width + c.column,
                     std::size_t(p.width), c.width, c.height, x, y);
    if (close_output() != 0)
        return std::strerror(errno);
    return "";
}

// Where the crops lie in the first picture: a crop of a crop adds the source's
// own origin.
struct set_origin {
    long x = 0, y = 0;
};

// Checks that the plan can be cut from p and its crops' sizes and origins fit
// their format's fields.
program_end check_set(const char* in_name, const picture& p, const set_origin& origin)
{
    if (const failure problem = check_plan(plan, p.width, p.height); problem) {
        report_failure(in_name, problem);
        return 2;
    }
    if (const file_kind kind = look_at_file(directory.c_str()).kind; kind != directory_file)
        return report_failure(directory,
                              kind == no_file ? "no such folder" : "not a folder, but a file");
    if (as_png) {
        if (origin.x + plan.left.high > 0x7FFFFFFF || origin.y + plan.top.high > 0x7FFFFFFF)
            return report_failure(in_name, "its crops' origins pass the 32 bits of oFFs");
        return std::nullopt;
    }
    // A PMT keeps each number in 16 bits.
    const long last_x = origin.x + plan.left.high, y = origin.y + plan.top.high;
    const long widest = long(p.width) - plan.left.low - plan.right.low;
    if (origin.x < 0 || origin.y < 0 || last_x > pmt_field_max || y > pmt_field_max ||
        widest > pmt_field_max || p.height > pmt_field_max)
        return report_failure(
            in_name, "its crops do not fit a PMT's 16-bit fields (origin up to (" +
                         std::to_string(last_x) + ", " + std::to_string(y) + "), width up to " +
                         std::to_string(widest) + "); --png has no such bound");
    return std::nullopt;
}

const char* extension() { return as_png ? ".png" : ".pmt"; }

std::string path_of(const planned_crop& c) { return joined(directory, c.name + extension()); }

// Refuses, before anything is written, a crop or the manifest that would be
// written over the input (the same file under any name, standard input
// included) or over one another.
program_end check_outputs(const char* in_name, const std::vector<planned_crop>& crops)
{
    std::vector<std::string> outputs;
    for (const planned_crop& c : crops)
        outputs.push_back(path_of(c));
    if (manifest_name)
        outputs.push_back(manifest_name);
    if (const failure apart = outputs_apart({in_name}, outputs))
        return report_failure(in_name, apart);
    return std::nullopt;
}

// Writes every crop of the plan, going on past a failure, and adds each one
// written to the manifest. Returns how many were written.
std::size_t write_set(const picture& p, const std::vector<planned_crop>& crops,
                      const set_origin& origin, std::string& manifest)
{
    const bool on_terminal = is_terminal(stderr);
    std::size_t written = 0;
    auto x_of = [&](const planned_crop& c) { return int(origin.x + c.column); };
    auto y_of = [&](const planned_crop& c) { return int(origin.y + c.row); };
    // PNGs are encoded on the workers; files are written here, in order.
    const make_item encode = [&](std::size_t i, std::vector<std::uint8_t>& png) {
        return as_png ? encode_crop(p, crops[i], x_of(crops[i]), y_of(crops[i]), png) : failure();
    };
    const take_item write = [&](std::size_t i, const std::vector<std::uint8_t>& png,
                                const failure& encoded) {
        const planned_crop& c = crops[i];
        const std::string path = path_of(c);
        const failure problem =
            encoded ? encoded : write_crop(path, p, c, x_of(c), y_of(c), as_png ? &png : nullptr);
        if (problem) {
            failed(path, problem.reason);
            return;
        }
        ++written;
        manifest += c.name + extension() + "," + std::to_string(x_of(c)) + "," +
                    std::to_string(y_of(c)) + "," + std::to_string(c.width) + "," +
                    std::to_string(c.height);
        if (rows_in_ranges(plan))
            manifest += "," + std::to_string(c.m) + "," + std::to_string(c.k) + "," +
                        std::to_string(c.t) + "," + std::to_string(c.b);
        manifest += "\n";
        if (on_terminal)
            progress.update(written, crops.size());
    };
    run_in_order(crops.size(), as_png ? jobs : 1, encode, write);
    if (progress.shown)
        progress.show(written, crops.size());
    progress.end();
    return written;
}

// An earlier manifest of the name describes files this run may replace: it is
// removed before any crop is written, so that a run cut short leaves none
// rather than a false one. Only a regular file: a device or a FIFO is written
// through later, never removed. Fails with why it could not be
// removed.
failure remove_earlier_manifest()
{
    if (!manifest_name || std::strcmp(manifest_name, "-") == 0 ||
        look_at_file(manifest_name).kind != regular_file)
        return "";
    return std::remove(manifest_name) == 0 ? "" : std::strerror(errno);
}

int run(int argc, char** argv)
{
    const char* names[1];
    const command_line syntax{program, usage_text, 1, "needs one PICTURE", options};
    if (const program_end end = read_command_line(argc, argv, syntax, names))
        return *end;
    const char* in_name = names[0];
    picture p;
    std::string note;
    if (const failure problem = read_picture(in_name, p, note))
        return report_failure(in_name, problem);
    if (!note.empty())
        report_note(in_name, note);
    set_origin origin;
    if (p.has_origin)
        origin = {p.x, p.y};
    if (const program_end end = check_set(in_name, p, origin))
        return *end;
    const std::vector<planned_crop> crops = plan_crops(plan, p.width, p.height);
    if (const program_end end = check_outputs(in_name, crops))
        return *end;
    // The rows any crop covers: from the first first row to the last row
    // the least bottom trim leaves.
    const crop_extent extent{plan.left.low,   plan.left.high, plan.right.low,
                             plan.right.high, plan.top.low,   plan.bottom.low};
    for (const std::string& note : blind_spots(p, extent))
        report_note(in_name, note);
    if (const failure problem = remove_earlier_manifest(); problem)
        return failed(manifest_name,
                      "an earlier manifest that cannot be removed: " + problem.reason);
    // Crops named by four indices list them too.
    std::string manifest =
        rows_in_ranges(plan) ? "name,x,y,width,height,m,k,t,b\n" : "name,x,y,width,height\n";
    const std::size_t written = write_set(p, crops, origin, manifest);
    bool manifest_written = true;
    if (manifest_name) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(manifest.data());
        if (const failure problem = write_whole_output(manifest_name, bytes, manifest.size());
            problem) {
            failed(manifest_name, problem.reason);
            manifest_written = false;
        }
    }
    // The last line, after the manifest: what stands on disk.
    if (written == crops.size() && manifest_written)
        return 0;
    std::fprintf(stderr, "%s: %zu of %zu files written%s\n", program, written, crops.size(),
                 !manifest_name     ? ""
                 : manifest_written ? ", and the manifest of them"
                                    : ", and no manifest");
    return 1;
}

}  // namespace

int main(int argc, char** argv) { return run_companion(program, run, argc, argv, 1); }
