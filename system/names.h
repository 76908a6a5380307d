// File names as each system spells them: their folder part, the separator to
// join with, and their bytes as UTF-8 for a report. One implementation per
// system: names_posix.cpp, names_windows.cpp.
#pragma once

#include <cstddef>

// A file name of size bytes as UTF-8, into out (of capacity bytes): on Windows, names
// come in the active code page and are converted, and the length is
// returned (with capacity 0, the length it needs); elsewhere they are bytes,
// taken as they are: 0, as when the conversion fails or out is too small.
// (No C++ library here: the tool links none.)
std::size_t name_as_utf8(const char* name, std::size_t size, char* out, std::size_t capacity);

// The length of the directory part of path, up to and with its last separator
// ('/', and on Windows also '\\' and a drive's ':'); 0 when there is none.
std::size_t directory_part_length(const char* path);

// The separator to put after folder to name a file in it: the one the user
// wrote last in it (on Windows '\\' or '/'), else '/'.
char separator_for(const char* folder);
