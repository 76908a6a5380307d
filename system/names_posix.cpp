// names.h on POSIX systems: names are bytes, '/' the one separator.
#include "names.h"

#include <cstring>

std::size_t name_as_utf8(const char*, std::size_t, char*, std::size_t) { return 0; }

char separator_for(const char*) { return '/'; }

std::size_t directory_part_length(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? std::size_t(slash - path + 1) : 0;
}
