// pmtsample: writes a test picture in which every alignment fault (a head or
// tail left out or filled, a shift, a wrong pitch, rows moved, swapped indices)
// changes nearly every row of every crop it touches. With no options, the
// bundled 640 x 400 sample DJP; any size, and as an indexed PNG.
#include <string>
#include <vector>

#include "base/failure.h"
#include "companions/common/command_line.h"
#include "companions/common/file_io.h"
#include "picture/picture.h"
#include "png/png_files.h"
#include "sample/sample_picture.h"

namespace {

const char program[] = "pmtsample";
const char usage_text[] =
    "usage: pmtsample [--size WxH] [--png] OUTPUT\n"
    "Writes a test picture in which every alignment fault shows in nearly every row\n"
    "of every crop it touches; with no options the bundled 640x400 sample, as a DJP.\n"
    "OUTPUT ending in .png is a PNG, in .djp a DJP (any case); '-' is standard\n"
    "output.\n"
    "  --size WxH  a picture of that size instead (each side 1 to 65535)\n"
    "  --png       write an indexed PNG (for a name of neither ending)\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n";

// The size to make, the bundled sample's unless --size is given. parse_size reads straight into
// these, so they may hold a refused size after it fails, and run must then stop.
int width = picture_width, height = picture_height;
bool as_png = false;

failure parse_size(const char* value)
{
    const std::string text = value;
    const std::size_t x = text.find('x');
    const std::string digits = std::to_string(int(pmt_field_max));
    // The test for a missing x has to come first: npos + 1 wraps to 0, so "640" would otherwise be
    // read twice and pass as 640x640.
    if (x == std::string::npos || !read_decimal(text.substr(0, x), digits.size(), width) ||
        !read_decimal(text.substr(x + 1), digits.size(), height) || width < 1 || height < 1 ||
        width > pmt_field_max || height > pmt_field_max)
        return "'" + text + "' is no size: give WxH, each from 1 to " + digits;
    // Multiplied as std::size_t because two sides within their own limits can pass a 32-bit int:
    // 65535 x 65535 is 4294836225.
    if (std::size_t(width) * std::size_t(height) > max_picture_pixels)
        return "'" + text + "' is more pixels than the " + std::to_string(max_picture_pixels) +
               " taken";
    return "";
}

const option_row options[] = {
    {"size", 0, true, parse_size},
    {"png", 0, false, [](const char*) { return as_png = true, failure(); }},
};

int run(int argc, char** argv)
{
    const char* names[1];
    const command_line syntax{program, usage_text, 1, "needs an OUTPUT", options};
    // The option handlers set width, height and as_png during this call, so nothing before it may
    // use them.
    if (const program_end end = read_command_line(argc, argv, syntax, names))
        return *end;
    const char* out_name = names[0];
    const std::string name = out_name;
    // A name needs something before the ending, so ".png" alone has none, while "a.PNG" counts as
    // ".png". Standard output's "-" has none either and gets a DJP unless --png is given.
    const std::string ending = lower_case(name.size() > 4 ? name.substr(name.size() - 4) : "");
    if (as_png && ending == ".djp")
        return usage_error(syntax, std::string("--png: '") + out_name + "' is a DJP's name");
    const bool png = as_png || ending == ".png";
    working_on(out_name);
    // The DJP is built even when a PNG is wanted, since the PNG takes its palette and pixels from
    // it.
    const std::vector<std::uint8_t> djp = sample_djp_of(width, height);
    std::vector<std::uint8_t> png_file;
    if (png) {
        // The layout only points into djp, which must stay alive and unchanged until encode_png
        // returns.
        png_layout layout;
        layout.width = width;
        layout.height = height;
        layout.palette = djp.data() + djp_palette_at;
        layout.pixels = djp.data() + djp_pixels_at;
        if (const failure problem = encode_png(layout, png_file); problem)
            return report_failure(out_name, problem);
    }
    // The output is first touched here, after any encoding has succeeded, so a failed encode
    // leaves an existing file as it was.
    if (const failure problem = write_whole_output(out_name, png ? png_file : djp); problem)
        return report_failure(out_name, problem);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return run_companion(program, run, argc, argv, 1); }
