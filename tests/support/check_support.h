// What the library's test programs share: the plain copy a routine is
// checked against, a packed picture of any depth, a crop's record, and a
// check's report as a string.
#pragma once

// Set in a build with AddressSanitizer, which reserves the address space a
// limit would cut.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ASAN 1
#endif

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plorvane/check.h"

// A row's bytes, from the one its first pixel lies in (at bit_offset).
inline std::size_t row_bytes(const plv_source_view* v)
{
    return std::size_t(v->bit_offset + v->width * v->bits_per_pixel + 7) / 8;
}

// Each row's bytes copied: the right routine where the depth stays.
inline void copy(const plv_source_view* s, plv_view* t, void*)
{
    for (int y = 0; y < s->height; ++y)
        std::memcpy(t->pixels + y * t->stride, s->pixels + y * s->stride, row_bytes(s));
}

// A w x h picture of bits-wide pixels, rows packed, byte i of row r being
// byte(i, r) with i counted over the whole picture; view points into pixels.
// A view of pixels, stride, width, height and bits per pixel, at (x, y),
// without palette, bit offset or planes of its own: a plv_source_view of
// const pixels, a plv_view of pixels to write.
template <class View, class Pixels>
View view_of(Pixels pixels, std::ptrdiff_t stride, int width, int height, int bits, int x, int y)
{
    View v{};
    v.pixels = pixels;
    v.stride = stride;
    v.width = width;
    v.height = height;
    v.x = x;
    v.y = y;
    v.bits_per_pixel = bits;
    return v;
}
inline plv_source_view source_view(const unsigned char* pixels, std::ptrdiff_t stride, int width,
                                   int height, int bits, int x = 0, int y = 0)
{
    return view_of<plv_source_view>(pixels, stride, width, height, bits, x, y);
}
inline plv_view target_view(unsigned char* pixels, std::ptrdiff_t stride, int width, int height,
                            int bits, int x = 0, int y = 0)
{
    return view_of<plv_view>(pixels, stride, width, height, bits, x, y);
}

struct packed_picture {
    std::vector<std::uint8_t> pixels;
    std::size_t stride = 0;
    plv_source_view view{};
};
template <typename Byte>
packed_picture packed(int w, int h, int bits, Byte byte)
{
    packed_picture p;
    p.stride = std::size_t(w * bits + 7) / 8;
    p.pixels.resize(p.stride * std::size_t(h));
    for (std::size_t i = 0; i < p.pixels.size(); ++i)
        p.pixels[i] = std::uint8_t(byte(i, i / p.stride));
    p.view = source_view(p.pixels.data(), std::ptrdiff_t(p.stride), w, h, bits);
    return p;
}

// The default options with the target at that depth.
inline plv_options options_at(int target_bits)
{
    plv_options options;
    plv_default_options(&options);
    options.target_bits_per_pixel = target_bits;
    return options;
}

inline const plv_record* record_of(const plv_result* r, int m, int k)
{
    for (std::size_t i = 0; i < r->record_count; ++i)
        if (r->records[i].m == m && r->records[i].k == k)
            return &r->records[i];
    return nullptr;
}

inline std::string report_of(const plv_check* c, int format = PLV_FORMAT_TEXT)
{
    char* text = plv_check_report(c, format);
    std::string out = text ? text : "";
    std::free(text);
    return out;
}
