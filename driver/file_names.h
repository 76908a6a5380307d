// Input file names: finding the file-name part of a path and completing it with a
// default extension. ':', '/' and '\' all separate path parts, and a Shift-JIS
// double-byte character (lead byte 0x81-0x9F or 0xE0-0xFC, trail byte 0x40-0x7E
// or 0x80-0xFC) is one character, so its trail byte 0x5C is no separator.
#pragma once

#include <cstddef>

// The offset just past the last separator in path, or 0 when there is none.
std::size_t file_name_part(const char* path);

// Appends "." and ext (in the case given) when the file-name part of path has no
// '.'; a '.' in a directory part does not count. The buffer must have room for
// the addition. Returns path.
char* add_default_extension(char* path, const char* ext);
