#include "sample_picture.h"

#include "imagefiles/picture_formats.h"

std::uint8_t sample_pixel_of(int width, int height, int row, int col)
{
    return std::uint8_t((row * 8 / height) << 5 | (col * 4 / width) << 3 | (col % 8));
}

std::uint8_t sample_pixel(int row, int col)
{
    return sample_pixel_of(picture_width, picture_height, row, col);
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

std::vector<std::uint8_t> sample_djp_of(int width, int height)
{
    // Six leading bytes that the reader skips, then width, height and a zero word.
    std::vector<std::uint8_t> file(djp_pixels_at);
    file[0] = 'D';
    file[1] = 'J';
    file[2] = 'P';
    put_le16(file.data() + djp_width_at, unsigned(width));
    put_le16(file.data() + djp_height_at, unsigned(height));
    for (int i = 0; i < palette_bytes; ++i)
        file[std::size_t(djp_palette_at + i)] = sample_palette_byte(i);
    file.reserve(file.size() + std::size_t(width) * std::size_t(height));
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            file.push_back(sample_pixel_of(width, height, row, col));
    return file;
}

std::vector<std::uint8_t> sample_djp() { return sample_djp_of(picture_width, picture_height); }
