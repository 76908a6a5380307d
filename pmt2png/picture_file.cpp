/*
 * Picks PMT or DJP by the leading bytes, reads width and height from that kind's header, then
 * checks them against the data's length; a refusal comes back as text and may leave out partly
 * filled.
 */
#include "picture_file.h"

namespace {

constexpr std::size_t palette_bytes = 768;

// Little-endian: bytes 0x80, 0x02 give 640. The caller must have checked that at + 1 is in range.
int word_at(const std::uint8_t* data, std::size_t at) { return data[at] | data[at + 1] << 8; }

std::string size_text(const picture& p)
{
    return std::to_string(p.width) + "x" + std::to_string(p.height);
}

}  // namespace

std::string parse_picture(const std::uint8_t* data, std::size_t size, picture& out)
{
    out = picture{};
    std::size_t header = 0;
    if (size >= 3 && data[0] == 'P' && data[1] == 'm' && data[2] == 8) {
        out.format = "PMT";
        header = 64;
    } else {
        out.format = "DJP";
        header = 12;
    }
    // Must come before the word_at calls, which read up to byte 11.
    if (size < header)
        return std::string(out.format) + " header cut short (" + std::to_string(size) + " bytes)";
    if (out.format[0] == 'P') {
        out.width = word_at(data, 4);
        out.height = word_at(data, 6);
    } else {
        if (word_at(data, 10) != 0)
            return "not a PMT file, nor a DJP file of the supported kind";
        out.width = word_at(data, 6);
        out.height = word_at(data, 8);
    }
    if (out.width == 0 || out.height == 0)
        return std::string(out.format) + " header gives an empty picture (" + size_text(out) + ")";

    // Widening first matters: 65535 x 65535 overflows int. A 640x400 DJP needs 12 + 768 + 256000 =
    // 256780 bytes.
    const std::size_t needed = header + palette_bytes + std::size_t(out.width) * out.height;
    const bool fits = out.format[0] == 'P' ? size == needed : size >= needed;
    if (!fits)
        return std::string(out.format) + " file of " + std::to_string(size) +
               " bytes does not fit a " + size_text(out) + " picture (" + std::to_string(needed) +
               " bytes)";
    out.palette = data + header;
    out.pixels = out.palette + palette_bytes;
    return "";
}
