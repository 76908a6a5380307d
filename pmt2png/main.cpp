// pmt2png: turns a PMT or DJP picture into a PNG file, so that a test picture can
// be looked at. The palette is taken as 256 RGB triples and written as an indexed
// PNG; -6 reads its values as 6-bit (0-63) and scales them to 8 bits; -g writes
// the pixel values as grey levels instead, for palettes laid out otherwise. A
// PMT crop's origin goes into the PNG's oFFs chunk.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "companions/file_io.h"
#include "picture_file.h"

namespace {

const char program[] = "pmt2png";
const char usage_text[] =
    "usage: pmt2png [-g] [-6] INPUT OUTPUT.png\n"
    "Turns a PMT or DJP picture into a PNG; '-' is standard input or output.\n"
    "  -g         write the pixel values as grey levels\n"
    "  -6         read the palette as 6-bit values and scale them to 8 bits\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

// Larger than any picture the formats can describe at a sane size.
constexpr std::size_t input_limit = 832 + max_picture_pixels;

void append_bytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flush_nothing(png_structp) {}

// Encodes p as a PNG into out; returns false when libpng fails. No object with
// a destructor lives in this frame: libpng reports errors by longjmp.
bool encode_png(const picture& p, bool grey, bool six_bit, std::vector<std::uint8_t>* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, append_bytes, flush_nothing);
    png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), 8,
                 grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    if (!grey) {
        auto level = [six_bit](std::uint8_t v) {
            return six_bit ? png_byte((std::min<int>(v, 63) * 255 + 31) / 63) : png_byte(v);
        };
        for (int i = 0; i < 256; ++i)
            colours[i] = {level(p.palette[3 * i]), level(p.palette[3 * i + 1]),
                          level(p.palette[3 * i + 2])};
        png_set_PLTE(png, info, colours, 256);
    }
    if (std::strcmp(p.format, "PMT") == 0)
        png_set_oFFs(png, info, p.x, p.y, PNG_OFFSET_PIXEL);
    png_write_info(png, info);
    for (int row = 0; row < p.height; ++row)
        png_write_row(png, p.pixels.data() + std::size_t(row) * p.width);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool grey = false, six_bit = false;

bool take_option(const char* arg)
{
    if (std::strcmp(arg, "-g") == 0)
        grey = true;
    else if (std::strcmp(arg, "-6") == 0)
        six_bit = true;
    else
        return false;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* in_name = nullptr;
    const char* out_name = nullptr;
    if (const int status =
            read_command_line(argc, argv, program, usage_text, take_option, in_name, out_name);
        status >= 0)
        return status;

    std::vector<std::uint8_t> data;
    if (std::string problem = read_whole_input(in_name, input_limit, data); !problem.empty())
        return report_failure(program, in_name, problem);
    picture p;
    if (std::string problem = parse_picture(data.data(), data.size(), p); !problem.empty())
        return report_failure(program, in_name, problem);
    if (p.missing)
        std::fprintf(stderr, "%s: %s: note: DJP file cut short by %zu bytes, shown as 0\n", program,
                     in_name, p.missing);
    if (!grey && !six_bit &&
        std::all_of(p.palette.begin(), p.palette.end(), [](std::uint8_t v) { return v <= 63; }))
        std::fprintf(stderr,
                     "%s: %s: note: every palette value is at most 63; if the palette is "
                     "6-bit, -6 shows it at full brightness\n",
                     program, in_name);

    std::vector<std::uint8_t> png;
    if (!encode_png(p, grey, six_bit, &png))
        return report_failure(program, out_name, "cannot encode the PNG");
    if (std::string problem = write_whole_output(program, out_name, png); !problem.empty())
        return report_failure(program, out_name, problem);
    return 0;
}
