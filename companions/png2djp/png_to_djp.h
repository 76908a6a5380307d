// The heart of png2djp: turns a PNG file held in memory into the DJP file that
// plorvane reads. The pixels keep their palette indices (or grey values) exactly;
// truecolour and any size but 640 x 400 are refused. Reads from a buffer so that
// the fuzz target and the tests drive it without files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.h"

struct djp_result {
    std::vector<std::uint8_t> file;  // the whole DJP file, when converted
    failure error;                   // why not, when not
    std::vector<std::string> notes;  // one-line remarks, such as dropped transparency
};

// Converts the size bytes at data. Memory stays bounded whatever the input
// claims: the size is checked before any row is allocated.
djp_result png_to_djp(const std::uint8_t* data, std::size_t size);
