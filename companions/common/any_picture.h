// Any picture the companions read, from a file or its bytes: a PNG (by its
// signature), else a PMT or a DJP, as picture.h and png_files.h tell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/failure.h"
#include "picture/picture.h"

// Fails with why the bytes are no picture. notes gets a line for what was
// dropped or filled in on the way (transparency, a DJP cut short), or stays empty.
// longer: the bytes are only the start of the file (see parse_picture), which
// is then no PNG: a PNG must be read whole.
// by_index: a comparison by index reads the picture (see png_reading).
failure read_any_picture(const std::uint8_t* data, std::size_t size, picture& out,
                         std::string& notes, bool longer = false, bool by_index = false);

struct load_options {
    bool png = true;            // a PNG is taken; else only the tool's formats
    bool regular_only = false;  // anything but a regular file is refused unopened
    bool by_index = false;      // read for a comparison by index
};

// Reads the picture in the file name ("-": standard input) into p, reading no
// more than max_input_bytes of it, and names it for the out-of-memory
// message. Says nothing: fails with why, and gives its notes in notes.
failure read_picture(const std::string& name, picture& p, std::string& notes,
                     load_options options = {});
