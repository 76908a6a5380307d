/*
 * Works out where a crop's rows lie in a guarded block, from sizes alone. The placement is built
 * in a fixed order, each step resting on earlier ones: first bit, row bytes, allowance, stride,
 * span, lead. No state is kept between calls.
 */
#include "layout_geometry.h"

#include <algorithm>

bool placed_by_x(int layout) { return layout == PLV_LAYOUT_ALIGNED || layout == PLV_LAYOUT_ODD; }

std::size_t stride_of(std::size_t row_bytes, int padding, int layout)
{
    const std::size_t padded = row_bytes + std::size_t(padding);
    switch (layout) {
    case PLV_LAYOUT_TIGHT:
        return row_bytes;
    // Setting the low bit adds at most one byte, so the padded row still fits: 64 becomes 65.
    case PLV_LAYOUT_ODD:
        return padded | 1;
    default:
        return std::size_t(round_up(padded, address_period));
    }
}

int first_bit_of(bool at_source_bit, int layout, int bits, long long x)
{
    return at_source_bit && placed_by_x(layout) && bits < 8 ? int(x * bits % 8) : 0;
}

std::size_t allowed_past(const allowance& a, int w, int bits, int first_bit)
{
    const long long before = first_bit / bits, end = bytes_of(before + w, bits);
    const long long n = a.multiple > 1 ? a.multiple : 1;
    // Units count from the crop's first pixel: w 10, multiple 8 at 24 bits reaches 48 bytes, 18
    // past the row's 30.
    const long long reach = bytes_of(before + (w + n - 1) / n * n, bits) - end;
    return std::size_t(std::max<long long>(a.bytes, reach));
}

placement place(int w, int h, int bits, long long x, int padding, const guarded_block& block,
                int layout, std::size_t rows_pitch, bool at_source_bit, const allowance& allowed)
{
    placement p;
    p.first_bit = first_bit_of(at_source_bit, layout, bits, x);
    p.row_bytes = bytes_of(p.first_bit / bits + w, bits);  // a bit offset is whole pixels
    p.allowed = allowed_past(allowed, w, bits, p.first_bit);
    p.stride = layout == PLV_LAYOUT_ROWS ? rows_pitch : stride_of(p.row_bytes, padding, layout);
    if (layout == PLV_LAYOUT_TIGHT && allowed.in_tight_stride)
        p.stride += p.allowed;
    p.span = p.stride * std::size_t(h - 1) + p.row_bytes;
    // By x, 24-bit pixels at x 70 give 210 % 64 = 18; otherwise the block must hold span and
    // allowance, or the unsigned subtraction wraps.
    p.lead = placed_by_x(layout) ? std::size_t(x * bits / 8 % address_period)
                                 : block.size - p.span - p.allowed;
    if (layout == PLV_LAYOUT_ROWS && block.row_guard_pitch)
        p.gap = page_size();
    p.bottom_up = layout == PLV_LAYOUT_BOTTOM_UP;
    return p;
}
