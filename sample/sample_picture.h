// The bundled test picture and its kind at any size: a picture in which every
// alignment fault changes nearly every row it touches.
//
// Pixel (x, y) is (column[x] + 2 * row_step * y) mod 256, where column[] is a
// texture of values 0 to 63 and row_step is 1 (3 where fewer than 128 rows are
// cropped, so that the rows still hold every index). Hence, over the rows the
// crops take, from a width of 256 and a height of 64:
//   - no pixel equals its neighbour to the left, right, above or below;
//   - for any displacement (dx, dy), |dy| <= 64, at most 10 % of the pixels of a
//     row equal the pixel so displaced (a shift, a wrong pitch, rows moved, a
//     stale row or tail): rows apart give an even offset, and the texture's
//     differences are checked, per displacement, as the columns are made;
//   - a head or tail of any one value matches in at most 1 row of 128;
//   - the first and the last 64 columns each hold every index 0 to 255.
// The first 32 columns hold even values, the last 32 odd ones, so that a shift
// by nearly the whole width still meets no equal pixel.
// The palette is a colour wheel, so the picture shows bands of colour with a
// grain from the texture.
#pragma once

#include <cstdint>
#include <vector>

struct sample_plan {
    int width = 0, height = 0;
    int row_step = 1;
    std::vector<std::uint8_t> column;  // width values, 0 to 63
};

// The plan of the sample of that size (each side 1 to 65535).
sample_plan plan_sample(int width, int height);

// Row y of the planned sample: plan.width bytes to out.
void sample_row(const sample_plan& plan, int y, std::uint8_t* out);

// Row y of the sample at bits per pixel (1, 2, 4, 8, 16, 24, 32, 64 or 128),
// packed as the in-process check lays pictures out: (plan.width * bits + 7) / 8
// bytes to out, pixels smaller than a byte most significant bit first, wider
// ones little-endian. At 8 bits, sample_row's. Below 8, each pixel is the top
// bits of a hash of its place, so that any displacement changes about
// 1 - 2^-bits of every row's pixels (the 8-bit texture's low bits would not:
// its rows differ by an even step). Wider, byte k of a pixel is the 8-bit
// value times 2k + 1, plus 53k: every byte changes where the 8-bit value does,
// and the bytes of a pixel are told apart, so a byte order or a byte lost shows.
void sample_row_at(const sample_plan& plan, int y, int bits, std::uint8_t* out);

// Palette byte i, 0 <= i < 768.
std::uint8_t sample_palette_byte(int i);

// The whole DJP file, of the bundled 640 x 400 sample and of any size.
std::vector<std::uint8_t> sample_djp();
std::vector<std::uint8_t> sample_djp_of(int width, int height);

// The earlier sample, kept as a fixture whose pixels tell where they lie:
//   bits 0-2  column mod 8        bits 3-4  4 * column / width
//   bits 5-7  8 * row / height
// Its palette gives every value its own colour: red from the row band, green
// from the column band, blue from column mod 8. It repeats each row down a band,
// so faults between rows show only at the bands' edges.
std::uint8_t banded_pixel_of(int width, int height, int row, int col);
std::uint8_t banded_pixel(int row, int col);  // of the 640 x 400 one
std::uint8_t banded_palette_byte(int i);
std::vector<std::uint8_t> banded_djp();
std::vector<std::uint8_t> banded_djp_of(int width, int height);
