// The companions' picture: a rectangle of pixels, one byte each, with the origin
// it records in its source picture and its palette, when its file has them; and
// the readers and writers of the tool's own formats. A file is PMT when it starts
// with "Pm", 8, 0 and its length is exactly that of its header, palette and
// width x height pixels; one that starts so but is shorter is a PMT cut short,
// refused. Anything else is taken as DJP (12-byte header with width, height and
// a zero word, palette, pixels; bytes after them ignored). A DJP cut short is
// read as plorvane reads one: what is missing is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/picture_formats.h"

enum picture_format { pmt_format, djp_format, png_format };

// The format's name, as messages give it: "PMT", "DJP" or "PNG".
const char* format_name(picture_format format);

struct picture {
    picture_format format = djp_format;
    int width = 0;
    int height = 0;
    bool has_origin = false;  // a PMT's, or a PNG's oFFs in pixels
    int x = 0, y = 0;
    bool has_palette = false;           // PMT, DJP and indexed PNG
    std::vector<std::uint8_t> palette;  // 768 bytes: 256 RGB triples, or 0s
    std::vector<std::uint8_t> pixels;   // width x height bytes, top row first
    std::size_t missing = 0;            // bytes a short DJP lacked, read as 0
    // A PMT's fixed fields (header bytes 12-63), as the file has them: their
    // values are the format's, and a converter that writes others is wrong.
    bool has_fixed_fields = false;
    std::uint8_t fixed_fields[pmt_header_size - pmt_zero_words_at] = {};
};

// The fixed fields' values as the format gives them (two words 0, two words
// 1, a 32-bit 0, 40 bytes of 0), which a PMT is held to where the picture it
// is compared with has none of its own.
inline const std::uint8_t* standard_fixed_fields()
{
    static const struct fields {
        std::uint8_t at[pmt_header_size - pmt_zero_words_at] = {};
        fields()
        {
            at[pmt_one_words_at - pmt_zero_words_at] = 1;
            at[pmt_one_words_at + 2 - pmt_zero_words_at] = 1;
        }
    } standard;
    return standard.at;
}

// Empties p for the next picture, keeping the room its pixels had, so that
// pictures read one after another reuse it.
void reset_picture(picture& p);

// The most pixels a picture may declare; more is refused before any allocation.
inline constexpr std::size_t max_picture_pixels = std::size_t{1} << 26;

// The most bytes a companion reads of one input file: any picture within the
// bound above, in any of the formats.
inline constexpr std::size_t max_input_bytes = pmt_pixels_at + max_picture_pixels;

// Finds the PMT or DJP picture in the size bytes at data, or fails with why
// the bytes are no picture of either kind. longer: the bytes are
// only the start of the file, which is then no PMT (whose length is exact) but
// may be a DJP with bytes after its pixels.
failure parse_picture(const std::uint8_t* data, std::size_t size, picture& out,
                      bool longer = false);

// The DJP file of p (its size as it is; its six leading bytes "DJP" and three
// zeros, as the bundled sample's).
std::vector<std::uint8_t> encode_djp(const picture& p);
