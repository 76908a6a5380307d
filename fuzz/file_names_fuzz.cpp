// Fuzz target: the input-name routines fed arbitrary byte strings. The file-name
// part starts after the last separator that is a character of its own, never
// inside a Shift-JIS pair; completion adds ".DJP" exactly when that part has no '.'.
#include <cstdint>
#include <string>

#include "driver/file_names.h"
#include "fuzz_check.h"

namespace {

// Walks s a character at a time, as the rules for names say, and returns the
// offset after the last single-byte separator.
std::size_t reference_file_part(const std::string& s)
{
    auto in = [](unsigned c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; };
    std::size_t part = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned c = static_cast<unsigned char>(s[i]);
        const unsigned next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
        const bool lead = in(c, 0x81, 0x9F) || in(c, 0xE0, 0xFC);
        const bool pair =
            lead && i + 1 < s.size() && (in(next, 0x40, 0x7E) || in(next, 0x80, 0xFC));
        if (!pair && (c == '/' || c == '\\' || c == ':'))
            part = i + 1;
        i += pair ? 2 : 1;
    }
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A name, like an argument, ends at its first NUL byte.
    const std::string whole(reinterpret_cast<const char*>(data), size);
    const std::string name = whole.substr(0, whole.find('\0'));
    const std::size_t part = file_name_part(name.c_str());
    fuzz_check(part <= name.size(), "file-name part lies inside the name");
    fuzz_check(part == 0 || name[part - 1] == '/' || name[part - 1] == '\\' ||
                   name[part - 1] == ':',
               "file-name part follows a separator");
    fuzz_check(part == reference_file_part(name), "file-name part splits no character");

    std::string buffer = name + std::string(5, '\0');  // room for ".DJP"
    const std::string completed = add_default_extension(buffer.data(), "DJP");
    const bool has_dot = name.find('.', part) != std::string::npos;
    fuzz_check(completed == (has_dot ? name : name + ".DJP"), "completed name");
    return 0;
}
