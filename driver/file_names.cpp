#include "file_names.h"

#include <cstring>

namespace {

bool is_lead_byte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Checked too, so that a UTF-8 sequence, whose bytes look like lead bytes, cannot
// swallow the '/' that follows it.
bool is_trail_byte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

}  // namespace

std::size_t file_name_part(const char* path)
{
    std::size_t start = 0;
    for (std::size_t i = 0; path[i] != '\0'; ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c == ':' || c == '/' || c == '\\')
            start = i + 1;
        else if (is_lead_byte(c) && is_trail_byte(static_cast<unsigned char>(path[i + 1])))
            ++i;
    }
    return start;
}

char* add_default_extension(char* path, const char* ext)
{
    if (std::strchr(path + file_name_part(path), '.') == nullptr) {
        std::strcat(path, ".");
        std::strcat(path, ext);
    }
    return path;
}
