// names.h on Windows: names in the active code page, '\\' and '/' as
// separators, a drive's ':'.
#include "names.h"

#include <cstring>

#include <windows.h>

std::size_t name_as_utf8(const char* name, std::size_t size, char* out, std::size_t capacity)
{
    // The upper bound keeps int(size) in range and matches the buffer below.
    if (size == 0 || size > 32767)
        return 0;
    wchar_t text[32767];
    const int wide = MultiByteToWideChar(CP_ACP, 0, name, int(size), text, 32767);
    if (wide <= 0)
        return 0;
    // With capacity 0 this only measures; no terminator is written or counted, since wide is an
    // explicit length.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, wide, capacity ? out : nullptr,
                                          int(capacity), nullptr, nullptr);
    return bytes > 0 ? std::size_t(bytes) : 0;
}

char separator_for(const char* folder)
{
    // i is one past the character tested, so the unsigned count stops at 0 without wrapping.
    for (std::size_t i = std::strlen(folder); i > 0; --i)
        if (folder[i - 1] == '\\' || folder[i - 1] == '/')
            return folder[i - 1];
    return '/';
}

std::size_t directory_part_length(const char* path)
{
    std::size_t length = 0;
    // The last match wins: "C:\dir\a.txt" gives 7, "C:a.txt" gives 2.
    for (std::size_t i = 0; path[i]; ++i)
        if (path[i] == '/' || path[i] == '\\' || path[i] == ':')
            length = i + 1;
    return length;
}
