// The bundled test picture: a valid 640 x 400 DJP file in which each pixel's value
// tells where it came from, so that any crop of it can be recognised and checked.
//   bits 0-2  column mod 8        (the first pixel of crop m, k is m)
//   bits 3-4  column / 160        (four column bands)
//   bits 5-7  row / 50            (eight row bands)
// The palette gives every value its own colour, as 256 RGB triples of 8 bits:
// red from the row band, green from the column band, blue from column mod 8.
// The same picture in any size has its bands scaled: column band 4 * column /
// width, row band 8 * row / height. So no row repeats itself within a shift of
// 1 to 64 columns across a band's edge, no column holds one value down the
// picture, and every crop that spans the bands holds every index.
#pragma once

#include <cstdint>
#include <vector>

std::uint8_t sample_pixel(int row, int col);

// Pixel (col, row) of the sample of that size.
std::uint8_t sample_pixel_of(int width, int height, int row, int col);

// Palette byte i, 0 <= i < 768.
std::uint8_t sample_palette_byte(int i);

// The whole DJP file, of the bundled sample and of one of any size (each
// side 1 to 65535).
std::vector<std::uint8_t> sample_djp();
std::vector<std::uint8_t> sample_djp_of(int width, int height);
