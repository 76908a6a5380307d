// Picture files as pmt2png reads them. A file is PMT when it starts with "Pm",
// 8, 0 and its length is exactly that of its header, palette and width x height
// pixels; anything else is taken as DJP (12-byte header with width, height and
// a zero word, palette, pixels; bytes after them ignored). A DJP cut short is
// shown as plorvane reads one: what is missing is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct picture {
    const char* format = nullptr;  // "PMT" or "DJP"
    int width = 0;
    int height = 0;
    int x = 0, y = 0;                   // a PMT crop's origin in its source picture
    std::vector<std::uint8_t> palette;  // 768 bytes
    std::vector<std::uint8_t> pixels;   // width x height bytes, top row first
    std::size_t missing = 0;            // bytes a short DJP lacked, shown as 0
};

// The most pixels a picture may declare; more is refused before any allocation.
inline constexpr std::size_t max_picture_pixels = std::size_t{1} << 26;

// Finds the picture in the size bytes at data. Returns an empty string, or why
// the bytes are no picture of either kind.
std::string parse_picture(const std::uint8_t* data, std::size_t size, picture& out);
