// pmt2png: turns a PMT or DJP picture into a PNG file, so that a test picture can
// be looked at. The palette is taken as 256 RGB triples and written as an indexed
// PNG; -6 reads its values as 6-bit (0-63) and scales them to 8 bits; -g writes
// the pixel values as grey levels instead, for palettes laid out otherwise. A
// PMT crop's origin goes into the PNG's oFFs chunk.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "companions/common/any_picture.h"
#include "companions/common/file_io.h"
#include "picture/picture.h"
#include "png/png_files.h"

namespace {

const char program[] = "pmt2png";
const char usage_text[] =
    "usage: pmt2png [-g] [-6] INPUT OUTPUT.png\n"
    "Turns a PMT or DJP picture into a PNG; '-' is standard input or output.\n"
    "  -g         write the pixel values as grey levels\n"
    "  -6         read the palette as 6-bit values and scale them to 8 bits\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

bool grey = false, six_bit = false;

const option_row options[] = {
    {nullptr, 'g', false, [](const char*) { return grey = true, failure(); }},
    {nullptr, '6', false, [](const char*) { return six_bit = true, failure(); }},
};

int run(int argc, char** argv)
{
    const char* in_name = nullptr;
    const char* out_name = nullptr;
    if (const program_end end =
            read_input_and_output(argc, argv, program, usage_text, options, in_name, out_name))
        return *end;

    picture p;
    std::string note;
    if (const failure problem = read_picture(in_name, p, note, {.png = false}))
        return report_failure(in_name, problem);
    if (!note.empty())
        report_note(in_name, note);
    if (!grey && !six_bit &&
        std::all_of(p.palette.begin(), p.palette.end(), [](std::uint8_t v) { return v <= 63; }))
        report_note(in_name, "every palette value is at most 63; if the palette is 6-bit, -6 "
                             "shows it at full brightness");
    if (six_bit)
        for (std::uint8_t& v : p.palette)
            v = std::uint8_t((std::min<int>(v, 63) * 255 + 31) / 63);

    png_layout layout;
    layout.width = p.width;
    layout.height = p.height;
    layout.kind = grey ? png_grey : png_indexed;
    layout.palette = p.palette.data();
    layout.pixels = p.pixels.data();
    layout.has_origin = p.has_origin;
    layout.x = p.x;
    layout.y = p.y;
    std::vector<std::uint8_t> png;
    if (failure problem = encode_png(layout, png); problem)
        return report_failure(out_name, problem);
    if (failure problem = write_whole_output(out_name, png); problem)
        return report_failure(out_name, problem);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return run_companion(program, run, argc, argv, 1); }
