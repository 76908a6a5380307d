// The bundled test picture: a valid 640 x 400 DJP file in which each pixel's value
// tells where it came from, so that any crop of it can be recognised and checked.
//   bits 0-2  column mod 8        (the first pixel of crop m, k is m)
//   bits 3-4  column / 160        (four column bands)
//   bits 5-7  row / 50            (eight row bands)
// The palette gives every value its own colour, as 256 RGB triples of 8 bits:
// red from the row band, green from the column band, blue from column mod 8.
#pragma once

#include <cstdint>
#include <vector>

std::uint8_t sample_pixel(int row, int col);

// Palette byte i, 0 <= i < 768.
std::uint8_t sample_palette_byte(int i);

// The whole DJP file.
std::vector<std::uint8_t> sample_djp();
