// PNG files as the companions read and write them, in memory.
// Reading keeps every pixel's value exactly: an indexed PNG (1-8 bits) gives its
// palette indices and its palette (entries past the PLTE's are 0), a grey one
// (1-16 bits, 16 scaled to 8 with rounding) its values and no palette; a
// transparency chunk or an alpha channel is dropped. Truecolour is refused. The
// origin is the oFFs chunk's, when its unit is the pixel. Work and memory stay
// bounded whatever the file holds: the size is checked before the pixels are
// allocated, text and other chunks that give no pixel are skipped unread, and
// nothing is inflated past the picture's last row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.h"
#include "picture/picture.h"

// Whether the bytes start with the PNG signature.
bool is_png(const std::uint8_t* data, std::size_t size);

struct png_reading {
    int need_width = 0, need_height = 0;  // the only size taken, when not 0
    // What a truecolour picture is refused with: advice to reduce its colours
    // (bringing a picture in), or to write indices (a comparison by index,
    // which a reduction would renumber).
    bool by_index = false;
    bool dropped_transparency = false;  // set when there was some
};

// Reads the PNG in the size bytes at data into out. Fails with the reason.
failure read_png(const std::uint8_t* data, std::size_t size, picture& out, png_reading& reading);

enum png_kind { png_indexed, png_grey, png_rgb };

struct png_layout {
    int width = 0, height = 0;
    png_kind kind = png_indexed;
    const std::uint8_t* palette = nullptr;  // 768 bytes, for png_indexed
    const std::uint8_t* pixels = nullptr;   // one byte a pixel, three for png_rgb
    std::size_t stride = 0;                 // bytes from row to row; 0: a row's own
    bool has_origin = false;                // written as oFFs, in pixels
    int x = 0, y = 0;
    const char* software = nullptr;  // written as a tEXt Software chunk, when given
};

// Encodes an 8-bit PNG with no time or text chunks but Software when given, so that the same
// picture gives the same bytes. Fails with why it failed ("out of memory").
failure encode_png(const png_layout& layout, std::vector<std::uint8_t>& out);

// Whether the PNG whose first size bytes are at data has a tEXt Software chunk,
// before its pixels, whose text starts with program: a picture that program made.
bool png_software_is(const std::uint8_t* data, std::size_t size, const char* program);
