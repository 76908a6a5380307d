/*
 * Writes and reads PNG files in memory for tests. Ordinary pictures go through libpng: make_png
 * packs a plan's samples into rows and has them written to a byte vector, and decode_png turns a
 * file back into values, palette and offset. Files libpng would not write are put together chunk
 * by chunk, with append_chunk supplying lengths and checksums around data compressed by zlib. The
 * long runs of zeros are made by compressing one block and repeating its output, so the big stream
 * is never held uncompressed.
 */
#include "png_support.h"

#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <stdexcept>

namespace {

// libpng hands over the file in pieces of its own choosing; the io pointer is the vector make_png
// gave it.
void append(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Passed because, without a flush function, libpng uses its default, which takes the io pointer
// for a FILE.
void no_flush(png_structp) {}

// The read position in a file held by the caller; at never passes the file's size.
struct reader {
    const bytes* file;
    std::size_t at;
};

void read_from(png_structp png, png_bytep out, png_size_t count)
{
    auto* r = static_cast<reader*>(png_get_io_ptr(png));
    // Comparing with what is left cannot overflow, as adding count to at could. png_error does not
    // return: it jumps to the setjmp in decode_png, which throws.
    if (count > r->file->size() - r->at)
        png_error(png, "cut short");
    std::memcpy(out, r->file->data() + r->at, count);
    r->at += count;
}

// Samples per pixel; grey and palette pictures fall to the default of 1.
int channels(int colour)
{
    switch (colour) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

// Packs one row of samples as the PNG stores them, before libpng sees it.
bytes pack_row(const png_plan& s, int row)
{
    const int n = channels(s.colour);
    bytes out;
    unsigned acc = 0;
    int bits = 0;
    for (int c = 0; c < s.width; ++c)
        for (int ch = 0; ch < n; ++ch) {
            const unsigned v = s.sample(row, c, ch);
            if (s.depth == 16) {
                out.push_back(std::uint8_t(v >> 8));
                out.push_back(std::uint8_t(v));
            } else if (s.depth == 8) {
                out.push_back(std::uint8_t(v));
            } else {
                // Depths 1, 2 and 4 divide 8, so a byte always fills exactly. The mask keeps a
                // sample that is too large from spilling into its neighbours.
                acc = acc << s.depth | (v & ((1u << s.depth) - 1));
                bits += s.depth;
                if (bits == 8) {
                    out.push_back(std::uint8_t(acc));
                    acc = 0;
                    bits = 0;
                }
            }
        }
    // A last partial byte is filled from the high end: samples 1, 2, 3 at depth 2 give 27 in six
    // bits, shifted by 2 to 108. Each row starts on a new byte.
    if (bits)
        out.push_back(std::uint8_t(acc << (8 - bits)));
    return out;
}

// The CRC that PNG chunks carry, computed bit by bit with the reflected polynomial.
std::uint32_t crc32_of(const bytes& data)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::uint8_t b : data) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

// The length counts the data alone, while the checksum covers type and data. Both are stored high
// byte first. Only the first four characters of type are used.
void append_chunk(bytes& png, const char* type, const bytes& data)
{
    auto put32 = [&png](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(std::uint8_t(v >> shift));
    };
    put32(std::uint32_t(data.size()));
    bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    put32(crc32_of(typed));
}

}  // namespace

bytes make_png(const png_plan& s)
{
    bytes out;
    std::vector<bytes> rows;
    for (int r = 0; !s.header_only && r < s.height; ++r)
        rows.push_back(pack_row(s, r));
    // These point into rows, which must not change until the image is written.
    std::vector<png_bytep> row_pointers;
    for (bytes& r : rows)
        row_pointers.push_back(r.data());
    std::vector<png_color> colours;
    // An incomplete entry at the end of the palette is dropped.
    for (std::size_t i = 0; i + 2 < s.palette.size(); i += 3)
        colours.push_back({s.palette[i], s.palette[i + 1], s.palette[i + 2]});

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error inside libpng jumps back here, where the structures are freed before the exception
    // leaves.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the test PNG");
    }
    // Lifts libpng's default limit on width and height, so that a plan may declare a huge picture.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_write_fn(png, &out, append, no_flush);
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.depth, s.colour,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!colours.empty())
        png_set_PLTE(png, info, colours.data(), int(colours.size()));
    if (!s.transparency.empty()) {
        // A palette picture has one alpha value per entry. Otherwise the first two bytes are a
        // grey level, high byte first: 1, 2 means 258.
        if (s.colour == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, s.transparency.data(), int(s.transparency.size()), nullptr);
        } else {
            png_color_16 grey{};
            grey.gray = png_uint_16(s.transparency[0] << 8 | s.transparency[1]);
            png_set_tRNS(png, info, nullptr, 0, &grey);
        }
    }
    if (s.has_offset)
        png_set_oFFs(png, info, s.offset_x, s.offset_y, PNG_OFFSET_PIXEL);
    png_write_info(png, info);
    if (!s.header_only) {
        png_write_image(png, row_pointers.data());
        png_write_end(png, info);
    }
    png_destroy_write_struct(&png, &info);
    // A header-only file ends in an IDAT chunk holding just the two bytes of a zlib header, with
    // no pixel data and no IEND.
    if (s.header_only)
        append_chunk(out, "IDAT", {0x78, 0x9C});
    return out;
}

decoded_png decode_png(const bytes& file)
{
    decoded_png d;
    reader r{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error("not a readable PNG");
    }
    png_set_read_fn(png, &r, read_from);
    png_read_info(png, info);
    d.width = int(png_get_image_width(png, info));
    d.height = int(png_get_image_height(png, info));
    const int colour = png_get_color_type(png, info);
    // Only 8-bit palette, grey and RGB pictures are accepted; anything else takes the same error
    // path as a damaged file.
    if (colour != PNG_COLOR_TYPE_PALETTE && colour != PNG_COLOR_TYPE_GRAY &&
        colour != PNG_COLOR_TYPE_RGB)
        png_error(png, "unexpected colour type");
    d.channels = colour == PNG_COLOR_TYPE_RGB ? 3 : 1;
    if (png_get_bit_depth(png, info) != 8)
        png_error(png, "unexpected depth");
    d.indexed = colour == PNG_COLOR_TYPE_PALETTE;
    if (d.indexed) {
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &entries, &count);
        for (int i = 0; i < count; ++i) {
            d.colormap.push_back(entries[i].red);
            d.colormap.push_back(entries[i].green);
            d.colormap.push_back(entries[i].blue);
        }
    }
    png_int_32 x = 0, y = 0;
    int unit = 0;
    // An offset given in another unit than pixels is treated as absent.
    if (png_get_oFFs(png, info, &x, &y, &unit) && unit == PNG_OFFSET_PIXEL) {
        d.has_offset = true;
        d.offset_x = x;
        d.offset_y = y;
    }
    // Rows lie in values without padding: in an RGB picture 2 pixels wide, row 1 starts at index
    // 6.
    const std::size_t row_bytes = std::size_t(d.width) * d.channels;
    d.values.resize(row_bytes * d.height);
    for (int row = 0; row < d.height; ++row)
        rows.push_back(d.values.data() + row_bytes * row);
    png_read_image(png, rows.data());
    png_read_end(png, info);
    // Counted after png_read_end, so that chunks behind the image data are included. Each kind
    // listed counts once, but each text entry counts by itself: a time and two comments make 3.
    for (png_uint_32 flag :
         {PNG_INFO_tIME, PNG_INFO_gAMA, PNG_INFO_tRNS, PNG_INFO_pHYs, PNG_INFO_sRGB})
        d.chunks += png_get_valid(png, info, flag) ? 1 : 0;
    d.chunks += png_get_text(png, info, nullptr, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return d;
}

namespace {

// The compressed stream of a 640 x 400 picture of index (row + column) % 256,
// rows unfiltered, flushed so that more compressed data can follow it.
bytes picture_stream(z_stream& z)
{
    // Each row is a filter byte of 0 and 640 indices, 256400 bytes in all. The caller opens z and
    // must end it; the stream is left unfinished.
    bytes raw;
    for (int r = 0; r < 400; ++r) {
        raw.push_back(0);
        for (int c = 0; c < 640; ++c)
            raw.push_back(std::uint8_t(r + c));
    }
    bytes out(compressBound(uLong(raw.size())) + 64);
    z.next_in = raw.data();
    z.avail_in = uInt(raw.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    // A full flush ends the output on a byte boundary and forgets earlier input, so what follows
    // does not refer back to the picture.
    deflate(&z, Z_FULL_FLUSH);
    out.resize(out.size() - z.avail_out);
    return out;
}

// What deflate gives for one MiB of zeros after a full flush: the same bytes
// each time, so that a long run of zeros is this, repeated.
bytes zeros_block(z_stream& z)
{
    static const bytes zeros(1 << 20, 0);
    bytes out(1 << 16);
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = uInt(zeros.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FULL_FLUSH);
    out.resize(out.size() - z.avail_out);
    return out;
}

// The signature and every chunk before the image data. The header bytes 2, 0x80 and 1, 0x90 are
// 640 and 400, matching picture_stream, followed by depth 8 and palette colour. Entry i is (i, 255
// - i, 0), so each index has its own colour.
bytes png_start(const bytes& chunks_before_data)
{
    bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    append_chunk(png, "IHDR", {0, 0, 2, 0x80, 0, 0, 1, 0x90, 8, 3, 0, 0, 0});
    bytes palette;
    for (int i = 0; i < 256; ++i)
        palette.insert(palette.end(), {std::uint8_t(i), std::uint8_t(255 - i), 0});
    append_chunk(png, "PLTE", palette);
    png.insert(png.end(), chunks_before_data.begin(), chunks_before_data.end());
    return png;
}

// Appends data as IDAT chunks of at most 1 MiB.
void append_idat(bytes& png, const bytes& data)
{
    // 2.5 MiB of data gives three chunks, the last of half a MiB; empty data gives none.
    for (std::size_t at = 0; at < data.size(); at += 1 << 20)
        append_chunk(png, "IDAT",
                     bytes(data.begin() + long(at),
                           data.begin() + long(std::min(data.size(), at + (1 << 20)))));
}

}  // namespace

bytes png_with_trailing_zeros(std::size_t zero_mib)
{
    z_stream z{};
    deflateInit(&z, 9);
    bytes data = picture_stream(z);
    // The stream's header already went out with the picture, so this block holds compressed zeros
    // only and can be repeated.
    const bytes block = zeros_block(z);
    for (std::size_t i = 1; i < zero_mib; ++i)
        data.insert(data.end(), block.begin(), block.end());
    deflateEnd(&z);
    bytes png = png_start({});
    append_idat(png, data);
    append_chunk(png, "IEND", {});
    return png;
}

bytes png_with_text_bombs(int count, std::size_t mib)
{
    z_stream z{};
    deflateInit(&z, 9);
    // A zTXt chunk's start: the keyword, its terminating zero, and compression method 0.
    bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    const bytes first = zeros_block(z);  // with the stream's header
    const bytes block = zeros_block(z);
    text.insert(text.end(), first.begin(), first.end());
    // first already stands for one MiB, so mib - 1 copies follow. Repeating first itself would put
    // a second zlib header in the middle of the stream.
    for (std::size_t i = 1; i < mib; ++i)
        text.insert(text.end(), block.begin(), block.end());
    deflateEnd(&z);
    bytes chunks;
    for (int i = 0; i < count; ++i)
        append_chunk(chunks, "zTXt", text);
    z = z_stream{};
    deflateInit(&z, 9);
    bytes data = picture_stream(z);
    // 64 bytes are enough: the picture was fully flushed, so finishing adds only an empty last
    // block and the checksum.
    bytes end(64);
    z.next_out = end.data();
    z.avail_out = uInt(end.size());
    deflate(&z, Z_FINISH);
    end.resize(end.size() - z.avail_out);
    deflateEnd(&z);
    data.insert(data.end(), end.begin(), end.end());
    bytes png = png_start(chunks);
    append_idat(png, data);
    append_chunk(png, "IEND", {});
    return png;
}

// window_bits goes straight to zlib, where 8 to 15 ask for a zlib header and negative values for
// raw deflate data.
bytes zlib_stream(const bytes& raw, int window_bits)
{
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
    // With room for deflateBound bytes, a single deflate call with Z_FINISH completes the stream.
    bytes out(deflateBound(&z, uLong(raw.size())));
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = uInt(raw.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// The uncompressed bytes of an 8-bit grey picture, each row led by filter byte 0, pixel (r, c)
// being 3 * r + c modulo 256. Interlaced, every pass has rows of its own: a 3 x 3 picture takes 15
// bytes instead of 12, because its 9 pixels fall into 6 rows.
bytes raw_grey_rows(int width, int height, bool interlaced)
{
    // Adam7's passes: first column and row, and steps.
    static const int x0[] = {0, 4, 0, 2, 0, 1, 0}, dx[] = {8, 8, 4, 4, 2, 2, 1};
    static const int y0[] = {0, 0, 4, 0, 2, 0, 1}, dy[] = {8, 8, 8, 4, 4, 2, 2};
    bytes raw;
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
        const int sx = interlaced ? x0[pass] : 0, stepx = interlaced ? dx[pass] : 1;
        const int sy = interlaced ? y0[pass] : 0, stepy = interlaced ? dy[pass] : 1;
        // A pass without columns has no rows in a PNG, so not even filter bytes may be added for
        // it. A pass without rows adds nothing by itself.
        if (sx >= width)
            continue;
        for (int r = sy; r < height; r += stepy) {
            raw.push_back(0);
            for (int c = sx; c < width; c += stepx)
                raw.push_back(std::uint8_t(3 * r + c));
        }
    }
    return raw;
}

void append_png_chunk(bytes& png, const char* type, const bytes& data)
{
    append_chunk(png, type, data);
}

// Wraps ready-made compressed data in an 8-bit grey PNG. The chunks are split just as given, and
// nothing compares the stream with the declared size, so tests can make the two disagree.
bytes png_of_stream(int width, int height, bool interlaced, const std::vector<bytes>& idat_chunks,
                    const bytes& chunks_before_data)
{
    bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Width and height are stored high byte first: 300 becomes 0, 0, 1, 44.
    const auto w = std::uint32_t(width), h = std::uint32_t(height);
    append_chunk(png, "IHDR",
                 {std::uint8_t(w >> 24), std::uint8_t(w >> 16), std::uint8_t(w >> 8),
                  std::uint8_t(w), std::uint8_t(h >> 24), std::uint8_t(h >> 16),
                  std::uint8_t(h >> 8), std::uint8_t(h), 8, 0, 0, 0,
                  std::uint8_t(interlaced ? 1 : 0)});
    png.insert(png.end(), chunks_before_data.begin(), chunks_before_data.end());
    for (const bytes& data : idat_chunks)
        append_chunk(png, "IDAT", data);
    append_chunk(png, "IEND", {});
    return png;
}
