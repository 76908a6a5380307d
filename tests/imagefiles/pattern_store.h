// The image store filled so that every position has its own value, as far
// as a byte allows, for the tests of what is written from it.
#pragma once

#include <cstdint>
#include <cstring>

#include "imagefiles/image_store.h"
#include "test_support.h"

// A store in which every position has its own value, as far as a byte allows.
inline std::uint8_t pattern_pixel(int row, int col)
{
    return std::uint8_t(row * 7 + col * 13 + (col >> 3));
}

inline bytes pattern_palette()
{
    bytes p(palette_size);
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = std::uint8_t(255 - i * 3);
    return p;
}

inline void fill_pattern_store()
{
    const bytes p = pattern_palette();
    std::memcpy(palette, p.data(), palette_size);
    clear_image();
    for (int r = 0; r < image_height; ++r)
        for (int c = 0; c < image_width; ++c)
            pixels[r * image_width + c] = pattern_pixel(r, c);
}
