// Where a crop's rows lie in each layout (plorvane/check.h says each): the
// stride, the first pixel's byte and bit, the gap a guard page makes after a
// row, the order of the rows in memory. Pure arithmetic on sizes; the table
// test checks every layout, depth and bit offset.
#pragma once

#include <cstddef>

#include "plorvane/result.h"
#include "system/guard_pages.h"

constexpr int address_period = 64;  // what the aligned layout keeps of an address

// The layouts, in the order a run makes its calls, and all of them.
inline constexpr int check_layouts[] = {PLV_LAYOUT_ALIGNED, PLV_LAYOUT_END,  PLV_LAYOUT_TIGHT,
                                        PLV_LAYOUT_ODD,     PLV_LAYOUT_ROWS, PLV_LAYOUT_BOTTOM_UP};
inline constexpr int all_layouts = PLV_LAYOUT_ALIGNED | PLV_LAYOUT_END | PLV_LAYOUT_TIGHT |
                                   PLV_LAYOUT_ODD | PLV_LAYOUT_ROWS | PLV_LAYOUT_BOTTOM_UP;

using wide = unsigned __int128;  // sizes computed without overflow, then bounded

// The bytes of pixels pixels of bits each, the last byte's unused bits with them.
inline std::size_t bytes_of(long long pixels, int bits)
{
    return std::size_t((pixels * bits + 7) / 8);
}
inline wide round_up(wide n, wide to) { return (n + to - 1) / to * to; }

// What a routine may touch past each row's end by contract: bytes, or as
// far as the row rounded up to a multiple of units reaches, the further; the
// target's allowance also widens the tight layout's stride (a write past a
// row must not land in the next).
struct allowance {
    int bytes = 0, multiple = 0;
    bool in_tight_stride = false;
};

// The bytes past the end of a row of w units of bits each, its first at row
// bit first_bit, that an allowance gives.
std::size_t allowed_past(const allowance& a, int w, int bits, int first_bit);

// A crop's geometry in one layout: where its rows lie in a block.
struct placement {
    std::size_t row_bytes, stride, span;
    std::size_t lead;         // bytes from the block's base to the first pixel's byte
    int first_bit = 0;        // the row bit of the first pixel in its byte (below 8 bits)
    std::size_t allowed = 0;  // bytes past each row's end the routine may touch
    std::size_t gap = 0;      // inaccessible bytes after each row's allowance but the last's
    bool bottom_up = false;   // the crop's first row the highest in memory
    // Crop row r's bytes from the lowest row's first byte, of h rows.
    std::size_t row_offset(int r, int h) const
    {
        return std::size_t(bottom_up ? h - 1 - r : r) * stride;
    }
    // The row of the crop whose bytes memory row j holds.
    int crop_row(int j, int h) const { return bottom_up ? h - 1 - j : j; }
    // The crop's rows, as the span holds them.
    int height() const { return int((span - row_bytes) / stride) + 1; }
};

// Whether a layout's first byte follows the crop's x (else its size, at the
// block's end).
bool placed_by_x(int layout);

// The stride of a layout for rows of row_bytes (the rows layout's is its
// block's own pitch).
std::size_t stride_of(std::size_t row_bytes, int padding, int layout);

// The row bit a crop's first pixel starts at in a layout: its bit in the
// source, where at_source_bit, the layout is placed by x and its pixels are
// smaller than a byte; else 0.
int first_bit_of(bool at_source_bit, int layout, int bits, long long x);

// Where a crop of w x h pixels of bits each, at column x of its picture, lies
// in a block of a layout. The rows layout's block is rows_pitch bytes a row
// (its pages and a guard page after them), less the last guard page: each
// row's allowance ends where its guard page begins, the last at the block's
// end; the layouts placed at the block's end end with the last row's
// allowance. at_source_bit: pixels smaller than a byte, in a layout placed by
// x, start at the bit they have in the source.
placement place(int w, int h, int bits, long long x, int padding, const guarded_block& block,
                int layout, std::size_t rows_pitch, bool at_source_bit,
                const allowance& allowed = {});
