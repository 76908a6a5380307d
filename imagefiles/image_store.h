// The image store: the one picture the tool works on, held in static memory.
// The DJP reader fills it once per run; the PMT writer only reads it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/picture_formats.h"

inline constexpr int image_width = picture_width;    // columns of every loaded picture
inline constexpr int image_height = picture_height;  // rows of every loaded picture
inline constexpr int plane_rows = 480;               // rows the pixel plane has room for

inline constexpr std::size_t palette_size = palette_bytes;
inline constexpr std::size_t plane_size = std::size_t{image_width} * plane_rows;

// Passed through byte for byte from the DJP file to every PMT file.
extern std::uint8_t palette[palette_size];

// One palette index per pixel, row r starting at byte r * image_width.
// Rows image_height and up are never loaded and stay 0.
extern std::uint8_t pixels[plane_size];

// Sets every byte of pixels, all plane_rows rows, to 0. Leaves palette alone.
void clear_image();
