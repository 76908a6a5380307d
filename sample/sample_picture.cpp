#include "sample_picture.h"

std::uint8_t sample_pixel(int row, int col)
{
    return std::uint8_t((row / 50) << 5 | (col / 160) << 3 | (col % 8));
}

std::uint8_t sample_palette_byte(int i)
{
    const int value = i / 3;
    switch (i % 3) {
    case 0:
        return std::uint8_t((value >> 5) * 36);
    case 1:
        return std::uint8_t(((value >> 3) & 3) * 85);
    default:
        return std::uint8_t((value & 7) * 36);
    }
}

std::vector<std::uint8_t> sample_djp()
{
    // Six leading bytes that the reader skips, then width, height and a zero word.
    std::vector<std::uint8_t> file = {'D', 'J', 'P', 0, 0, 0, 0x80, 0x02, 0x90, 0x01, 0, 0};
    for (int i = 0; i < 768; ++i)
        file.push_back(sample_palette_byte(i));
    for (int row = 0; row < 400; ++row)
        for (int col = 0; col < 640; ++col)
            file.push_back(sample_pixel(row, col));
    return file;
}
