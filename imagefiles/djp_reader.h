// DJP reader: loads a 640 x 400, one-byte-per-pixel DJP picture (layout in
// picture_formats.h) into the image store. The word at offset 10 must be 0, the
// width 640 and the height 400; the six bytes before them are not examined, and
// bytes after the pixels are not read. A file that ends inside the palette or
// the pixels loads without complaint; what it lacks keeps its earlier content
// (0 after clear_image). A directory cannot be opened.
#pragma once

#include <cstdio>

#include "base/picture_formats.h"

enum djp_status {
    DJP_LOADED,
    DJP_OPEN_FAILED,  // the file could not be opened
    DJP_UNSUPPORTED,  // the word at offset 10 is not 0, or the header is cut short
    DJP_BAD_SIZE,     // not 640 x 400
    DJP_READ_FAILED,  // the stream reported a read error
};

// Reads one DJP picture from an open stream into palette and pixels and says how
// far it got. Prints nothing and leaves the stream open.
djp_status read_djp(std::FILE* in);

// The line printed for a failed load: a byte string ending in "\n" (two of them are
// Shift-JIS text). Empty for DJP_LOADED.
const char* djp_message(djp_status status);

// Loads the picture at path. On any failure prints its message on standard output
// and ends the process with status 1; returns only on success.
void load_djp(const char* path);
