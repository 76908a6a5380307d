// pmt2png: turns a PMT or DJP picture into a PNG file, so that a test picture can
// be looked at. The palette is taken as 256 RGB triples of 8 bits and written as
// an indexed PNG; with -g the pixel values are written as grey levels instead,
// for pictures whose palette is laid out otherwise.
// Usage: pmt2png [-g] INPUT OUTPUT.png
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "picture_file.h"

namespace {

int usage()
{
    std::fputs("usage: pmt2png [-g] INPUT OUTPUT.png\n", stderr);
    return 2;
}

// Writes p to out; returns false when libpng or the stream fails.
bool write_png(std::FILE* out, const picture& p, bool grey)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // No object with a destructor lives in this frame: libpng reports errors by longjmp.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), 8,
                 grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    if (!grey) {
        for (int i = 0; i < 256; ++i)
            colours[i] = {p.palette[3 * i], p.palette[3 * i + 1], p.palette[3 * i + 2]};
        png_set_PLTE(png, info, colours, 256);
    }
    png_write_info(png, info);
    for (int row = 0; row < p.height; ++row)
        png_write_row(png, p.pixels + std::size_t(row) * p.width);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    bool grey = false;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "-g") == 0) {
        grey = true;
        first = 2;
    }
    if (argc - first != 2 || argv[first][0] == '-')
        return usage();
    const char* in_name = argv[first];
    const char* out_name = argv[first + 1];

    std::ifstream in(in_name, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "pmt2png: %s: %s\n", in_name, std::strerror(errno));
        return 1;
    }
    const std::vector<std::uint8_t> data(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) {
        std::fprintf(stderr, "pmt2png: %s: read error\n", in_name);
        return 1;
    }
    picture p;
    const std::string problem = parse_picture(data.data(), data.size(), p);
    if (!problem.empty()) {
        std::fprintf(stderr, "pmt2png: %s: %s\n", in_name, problem.c_str());
        return 1;
    }

    std::FILE* out = std::fopen(out_name, "wb");
    if (!out) {
        std::fprintf(stderr, "pmt2png: %s: %s\n", out_name, std::strerror(errno));
        return 1;
    }
    const bool written = write_png(out, p, grey) && !std::ferror(out);
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "pmt2png: %s: write error\n", out_name);
        std::remove(out_name);
        return 1;
    }
    return 0;
}
