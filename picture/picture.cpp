#include "picture.h"

#include <algorithm>

#include "base/picture_formats.h"

namespace {

int word_at(const std::uint8_t* data, std::size_t at) { return int(get_le16(data + at)); }

std::string size_text(const picture& p)
{
    return std::to_string(p.width) + "x" + std::to_string(p.height);
}

// Whether the bytes start as a PMT does: "Pm", 8, 0 (as far as they go).
bool starts_like_pmt(const std::uint8_t* data, std::size_t size)
{
    return size >= 3 && data[pmt_magic_at] == PMT_MAGIC[0] &&
           data[pmt_magic_at + 1] == PMT_MAGIC[1] && data[pmt_depth_at] == pmt_depth &&
           (size == 3 || data[pmt_reserved_at] == 0);
}

// The length a file that starts like a PMT calls for: its header's, then its
// palette and pixels once the header is whole.
std::size_t pmt_expected_size(const std::uint8_t* data, std::size_t size)
{
    if (size < pmt_header_size)
        return pmt_header_size;
    return pmt_pixels_at +
           std::size_t(word_at(data, pmt_width_at)) * std::size_t(word_at(data, pmt_height_at));
}

bool is_pmt(const std::uint8_t* data, std::size_t size)
{
    return size >= pmt_header_size && starts_like_pmt(data, size) &&
           size == pmt_expected_size(data, size);
}

// What a file that is neither PMT nor DJP is, as far as can be told. longer:
// the size bytes are only its start.
std::string what_else(const std::uint8_t* data, std::size_t size, bool longer)
{
    const std::string length = (longer ? "more than " : "") + std::to_string(size) + " bytes";
    if (starts_like_pmt(data, size)) {
        if (size < pmt_header_size)
            return "a PMT header cut short (" + length + ")";
        const std::size_t width = word_at(data, pmt_width_at),
                          height = word_at(data, pmt_height_at);
        const std::size_t needed = pmt_pixels_at + width * height;
        return std::string(size < needed ? "a PMT cut short: its header, of size "
                                         : "a PMT header whose size, ") +
               std::to_string(width) + "x" + std::to_string(height) + ", calls for " +
               std::to_string(needed) + " bytes, in a file of " + length;
    }
    static const std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::equal(data, data + 8, png_signature))
        return "a PNG file, neither PMT nor DJP (png2djp reads PNG files)";
    if (size < djp_header_size)
        return "an unknown file, neither PMT nor DJP: shorter than a DJP header (" + length + ")";
    return "an unknown file, neither PMT nor DJP: the word at offset 10 is not 0";
}

}  // namespace

const char* format_name(picture_format format)
{
    switch (format) {
    case pmt_format:
        return "PMT";
    case djp_format:
        return "DJP";
    case png_format:
        break;
    }
    return "PNG";
}

void reset_picture(picture& p)
{
    std::vector<std::uint8_t> palette = std::move(p.palette), pixels = std::move(p.pixels);
    p = picture{};
    palette.clear();
    pixels.clear();
    p.palette = std::move(palette);
    p.pixels = std::move(pixels);
}

failure parse_picture(const std::uint8_t* data, std::size_t size, picture& out, bool longer)
{
    reset_picture(out);
    std::size_t palette_at = 0, pixels_at = 0;
    if (!longer && is_pmt(data, size)) {
        out.format = pmt_format;
        out.width = word_at(data, pmt_width_at);
        out.height = word_at(data, pmt_height_at);
        out.has_origin = true;
        out.x = word_at(data, pmt_x_at);
        out.y = word_at(data, pmt_y_at);
        palette_at = pmt_palette_at;
        pixels_at = pmt_pixels_at;
        out.has_fixed_fields = true;
        std::copy_n(data + pmt_zero_words_at, sizeof out.fixed_fields, out.fixed_fields);
    } else {
        out.format = djp_format;
        // A PMT cut short is no DJP, whatever its first words would say as one.
        if (size < djp_header_size || word_at(data, djp_zero_at) != 0 ||
            (starts_like_pmt(data, size) && !longer && size < pmt_expected_size(data, size)))
            return what_else(data, size, longer);
        out.width = word_at(data, djp_width_at);
        out.height = word_at(data, djp_height_at);
        palette_at = djp_palette_at;
        pixels_at = djp_pixels_at;
    }
    out.has_palette = true;
    if (out.width == 0 || out.height == 0)
        return std::string(format_name(out.format)) + " header gives an empty picture (" +
               size_text(out) + ")";
    const std::size_t pixel_count = std::size_t(out.width) * std::size_t(out.height);
    if (pixel_count > max_picture_pixels)
        return std::string(format_name(out.format)) +
               " header gives a picture too large to show (" + size_text(out) + ")";

    // What the file lacks is 0; a PMT never lacks anything, being of exact length.
    auto take = [&](std::vector<std::uint8_t>& block, std::size_t at, std::size_t count) {
        block.assign(count, 0);
        if (size > at)
            std::copy_n(data + at, std::min(count, size - at), block.begin());
    };
    take(out.palette, palette_at, palette_bytes);
    take(out.pixels, pixels_at, pixel_count);
    const std::size_t needed = pixels_at + pixel_count;
    out.missing = size < needed ? needed - size : 0;
    return "";
}

std::vector<std::uint8_t> encode_djp(const picture& p)
{
    std::vector<std::uint8_t> file(djp_pixels_at + p.pixels.size(), 0);
    // The six leading bytes that readers skip, as the bundled sample has them.
    std::copy_n("DJP", 3, file.data());
    put_le16(file.data() + djp_width_at, unsigned(p.width));
    put_le16(file.data() + djp_height_at, unsigned(p.height));
    if (p.has_palette)
        std::copy_n(p.palette.data(), palette_bytes, file.data() + djp_palette_at);
    std::copy_n(p.pixels.data(), p.pixels.size(), file.data() + djp_pixels_at);
    return file;
}
