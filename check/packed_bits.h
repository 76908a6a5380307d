// Rows of pixels smaller than a byte, in either packing order: a row's first
// pixel at the top bits of its first byte (most significant first) or at its
// lowest bits (least significant first). A row's bit p is its p-th bit in
// pixel order; a pixel of b bits (1, 2 or 4) starts at a multiple of b and so
// never straddles two bytes. Copies keep the pixels' values in either order,
// the order being the same at both ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The shift that brings the pixel of bits at row bit `at` to a byte's low bits.
inline int pixel_shift(std::size_t at, int bits, bool lsb_first)
{
    return lsb_first ? int(at % 8) : 8 - bits - int(at % 8);
}

// The value of the pixel of bits (1, 2 or 4) at row bit `at`.
inline unsigned packed_pixel(const std::uint8_t* row, std::size_t at, int bits, bool lsb_first)
{
    return unsigned(row[at / 8] >> pixel_shift(at, bits, lsb_first)) & ((1u << bits) - 1);
}

// The bits of a byte that hold its first `count` row bits (0 to 8).
inline std::uint8_t first_bits_mask(int count, bool lsb_first)
{
    return lsb_first ? std::uint8_t((1u << count) - 1) : std::uint8_t(0xFF00u >> count);
}

// Copies n row bits of src from bit `from` to dst at bit `to`, leaving dst's
// other bits as they are. Whole bytes at a time wherever dst is at a byte.
void copy_unaligned_bits(const std::uint8_t* src, std::size_t from, std::uint8_t* dst,
                         std::size_t to, std::size_t n, bool lsb_first);
inline void copy_bits(const std::uint8_t* src, std::size_t from, std::uint8_t* dst, std::size_t to,
                      std::size_t n, bool lsb_first)
{
    if (((from | to | n) & 7) == 0)  // whole bytes, as every row of 8 bits or more
        std::memcpy(dst + to / 8, src + from / 8, n / 8);
    else
        copy_unaligned_bits(src, from, dst, to, n, lsb_first);
}

// Reverses the order of the pixels within each of n bytes: a row packed most
// significant bit first becomes the same row packed least significant first,
// and back.
void flip_pixel_order(std::uint8_t* bytes, std::size_t n, int bits);
