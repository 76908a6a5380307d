// Picture files as pmt2png reads them: a PMT file (64-byte header starting "Pm"
// and 8, 768-byte palette, width x height pixels, nothing more) or a DJP file
// (12-byte header with width, height and a zero word, 768-byte palette, width x
// height pixels; bytes after them are ignored). Numbers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct picture {
    const char* format = nullptr;  // "PMT" or "DJP"
    int width = 0;
    int height = 0;
    const std::uint8_t* palette = nullptr;  // 768 bytes
    const std::uint8_t* pixels = nullptr;   // width x height bytes, top row first
};

// Finds the picture in the size bytes at data. Returns an empty string, or why
// the bytes are no picture of either kind.
std::string parse_picture(const std::uint8_t* data, std::size_t size, picture& out);
