// PMT writer: writes one crop of the image store as a PMT file (layout in
// picture_formats.h: 64-byte header with the crop's size and origin, the palette
// as loaded, the crop's pixels top row first, rows back to back) through the
// output stream, so that the file appears under its name only when complete.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image_store.h"
#include "output_stream.h"

enum pmt_status {
    PMT_OK = 0,             // the file stands complete under its name
    PMT_CANNOT_CREATE = 2,  // nothing was created
    PMT_WRITE_FAILED = 3,   // writing, closing or renaming failed; nothing was left behind
};

// What the tool says of a crop file that failed, before its name: "file create
// error" or "file write error"; "" for PMT_OK.
const char* pmt_message(pmt_status status);

// Puts the 64-byte header of a PMT file of that size and origin into the open
// output stream: the one layout the tool and the companions write.
void put_pmt_header(int width, int height, int x, int y);

// Puts a whole PMT file into the open output stream: its header, the 768-byte
// palette at colours, and height rows of width pixels, the first at first and
// each stride bytes after the one before, straight from the picture.
void put_pmt_file(const std::uint8_t* colours, const std::uint8_t* first, std::size_t stride,
                  int width, int height, int x, int y);

// Writes the crop of the image store with left column x, top row y and the given
// size to the file name. The crop must lie inside the 640 x 400 picture.
pmt_status write_pmt(const char* name, int x, int y, int width, int height);
