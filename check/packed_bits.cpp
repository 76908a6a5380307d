// Copies and reorderings of packed rows (packed_bits.h).
#include "packed_bits.h"

#include <cstring>

namespace {

int bit_shift(std::size_t at, bool lsb_first) { return lsb_first ? int(at % 8) : 7 - int(at % 8); }

void copy_bit(const std::uint8_t* src, std::size_t from, std::uint8_t* dst, std::size_t to,
              bool lsb_first)
{
    const int bit = src[from / 8] >> bit_shift(from, lsb_first) & 1;
    const int shift = bit_shift(to, lsb_first);
    std::uint8_t& d = dst[to / 8];
    d = std::uint8_t((d & ~(1 << shift)) | bit << shift);
}

}  // namespace

void copy_unaligned_bits(const std::uint8_t* src, std::size_t from, std::uint8_t* dst,
                         std::size_t to, std::size_t n, bool lsb_first)
{
    for (; n && to % 8; --n)
        copy_bit(src, from++, dst, to++, lsb_first);
    // Each whole byte of dst from the one or two bytes of src its bits lie in:
    // the second holds the byte's last bits only where the first does not.
    const std::size_t bytes = n / 8;
    const std::uint8_t* s = src + from / 8;
    std::uint8_t* d = dst + to / 8;
    const int off = int(from % 8);
    if (off == 0)
        std::memcpy(d, s, bytes);
    else if (lsb_first)
        for (std::size_t i = 0; i < bytes; ++i)
            d[i] = std::uint8_t(s[i] >> off | s[i + 1] << (8 - off));
    else
        for (std::size_t i = 0; i < bytes; ++i)
            d[i] = std::uint8_t(s[i] << off | s[i + 1] >> (8 - off));
    from += bytes * 8;
    to += bytes * 8;
    for (n -= bytes * 8; n; --n)
        copy_bit(src, from++, dst, to++, lsb_first);
}

void flip_pixel_order(std::uint8_t* bytes, std::size_t n, int bits)
{
    const unsigned mask = (1u << bits) - 1;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned v = bytes[i], flipped = 0;
        for (int at = 0; at < 8; at += bits, v >>= bits)
            flipped |= (v & mask) << (8 - bits - at);
        bytes[i] = std::uint8_t(flipped);
    }
}
