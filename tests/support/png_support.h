// PNG files for the companions' tests and the fuzz seeds, made and read back with
// libpng in memory.
#pragma once

#include <png.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using bytes = std::vector<std::uint8_t>;

struct png_plan {
    int width = 640, height = 400;
    int colour = PNG_COLOR_TYPE_PALETTE;
    int depth = 8;
    bool interlaced = false;
    bytes palette;       // RGB triples, for an indexed PNG
    bytes transparency;  // tRNS: alpha per index (indexed) or, for grey, 2 bytes of one grey
    // The sample of channel `channel` of the pixel at row, col; for 16 bits the
    // whole 16-bit value.
    std::function<unsigned(int row, int col, int channel)> sample;
    // Stop after the header and a first IDAT chunk holding only the start of a zlib
    // stream, as a file cut short would.
    bool header_only = false;
    bool has_offset = false;  // an oFFs chunk, in pixels
    int offset_x = 0, offset_y = 0;
};

// Encodes a PNG as libpng writes it.
bytes make_png(const png_plan& plan);

struct decoded_png {
    bool indexed = false;
    int channels = 1;  // 3 for RGB
    int width = 0, height = 0;
    bytes values;    // palette indices, grey levels, or RGB triples
    bytes colormap;  // RGB triples, for an indexed PNG
    bool has_offset = false;
    int offset_x = 0, offset_y = 0;
    int chunks = 0;  // ancillary chunks other than oFFs
};

decoded_png decode_png(const bytes& file);

// Hostile PNGs of a valid 640 x 400 indexed picture, for the bounds on work:
// - its compressed image data runs on after the last row with about
//   zero_mib MiB of zeros (a file of about zero_mib KiB);
// - before the image data, count zTXt chunks that each inflate to mib MiB.
bytes png_with_trailing_zeros(std::size_t zero_mib);
bytes png_with_text_bombs(int count, std::size_t mib);

// The parts of a PNG built by hand, to damage one part at a time: an IHDR of
// 8-bit grey (interlaced or not), the zlib stream of the given raw image data
// (filter bytes and rows, as PNG lays them out), and IEND.
bytes zlib_stream(const bytes& raw, int window_bits = 15);
bytes raw_grey_rows(int width, int height, bool interlaced);  // filter 0, value (3r + c) % 256
bytes png_of_stream(int width, int height, bool interlaced, const std::vector<bytes>& idat_chunks,
                    const bytes& chunks_before_data = {});
void append_png_chunk(bytes& png, const char* type, const bytes& data);
