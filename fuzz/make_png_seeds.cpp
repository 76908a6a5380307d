// make_png_seeds DIR: writes the seed inputs of the png2djp fuzz target to
// DIR/png: PNGs of each colour type and depth it takes or refuses, and hostile
// ones that declare far more work than their size.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "png_support.h"

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: make_png_seeds DIR\n", stderr);
        return 2;
    }
    const fs::path dir = fs::path(argv[1]) / "png";
    fs::create_directories(dir);
    const struct {
        const char* name;
        int colour, depth, width, height;
        bool interlaced;
    } seeds[] = {
        {"indexed8", PNG_COLOR_TYPE_PALETTE, 8, 640, 400, false},
        {"indexed2-interlaced", PNG_COLOR_TYPE_PALETTE, 2, 640, 400, true},
        {"grey16", PNG_COLOR_TYPE_GRAY, 16, 640, 400, false},
        {"grey-alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 640, 400, true},
        {"rgb", PNG_COLOR_TYPE_RGB, 8, 16, 16, false},
        {"small", PNG_COLOR_TYPE_PALETTE, 8, 32, 20, false},
    };
    // Inputs that declare far more work than their size: image data running on
    // after the last row (1 GiB of zeros in 1 MB), and text that inflates.
    const struct {
        const char* name;
        bytes png;
    } hostile[] = {
        {"trailing-zeros", png_with_trailing_zeros(1000)},
        {"text-bombs", png_with_text_bombs(100, 1)},
    };
    for (const auto& h : hostile) {
        std::ofstream out(dir / h.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(h.png.data()), std::streamsize(h.png.size()));
        if (!out.flush()) {
            std::perror(h.name);
            return 1;
        }
    }
    for (const auto& s : seeds) {
        png_plan plan;
        plan.colour = s.colour;
        plan.depth = s.depth;
        plan.width = s.width;
        plan.height = s.height;
        plan.interlaced = s.interlaced;
        if (s.colour == PNG_COLOR_TYPE_PALETTE) {
            plan.palette = bytes(3u << (s.depth), 0x40);
            plan.transparency = {0, 255};
        }
        plan.sample = [&s](int r, int c, int ch) {
            const unsigned v = unsigned(r * 3 + c + ch);
            return s.depth == 16 ? v * 257 : v & ((1u << s.depth) - 1);
        };
        const bytes png = make_png(plan);
        std::ofstream out(dir / s.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        if (!out.flush()) {
            std::perror(s.name);
            return 1;
        }
    }
    return 0;
}
