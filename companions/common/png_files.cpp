/*
 * Decodes and encodes PNG pictures in memory through libpng's callbacks. For reading, the whole
 * file goes to the progressive reader: on_info checks the header and makes room, on_row stores the
 * rows and on_end marks the picture complete, all sharing one png_job. Errors and refusals jump
 * back to the setjmp in read_into, and read_png words the reason from what the job then holds.
 * encode_png follows the same pattern with png_output, appending to the caller's vector. An empty
 * string means success.
 */
#include "png_files.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "imagefiles/picture_formats.h"

namespace {

// What the libpng callbacks work on. Plain data and pointers only: libpng leaves
// by longjmp, which runs no destructors.
struct png_job {
    picture* out;
    png_reading* reading;
    char message[200];
    // Set by refuse alone. If it is still none after a failure, the reason is in message.
    enum { none, truecolour, wrong_size, too_large } refusal;
    bool ended;
    png_uint_32 width, height;
    // Points into out->pixels, which must not be resized until the last row is in.
    std::uint8_t* pixels;
};

// libpng requires that its error function does not return. The message is copied before the jump,
// cut to 199 characters if longer.
void on_error(png_structp png, png_const_charp message)
{
    auto* job = static_cast<png_job*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void refuse(png_structp png, png_job* job, decltype(png_job::refusal) why)
{
    job->refusal = why;
    png_longjmp(png, 1);
}

// The header is in: check it, set the transforms, make room for the pixels.
void on_info(png_structp png, png_infop info)
{
    auto* job = static_cast<png_job*>(png_get_progressive_ptr(png));
    picture& out = *job->out;
    job->width = png_get_image_width(png, info);
    job->height = png_get_image_height(png, info);
    const int colour = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // The palette type (3) contains the colour bit (2) as well, hence the second test. Grey with
    // alpha (4) passes and loses its alpha below.
    if ((colour & PNG_COLOR_MASK_COLOR) && colour != PNG_COLOR_TYPE_PALETTE)
        refuse(png, job, png_job::truecolour);
    // A need_width of 0 means that any size is taken.
    if (job->reading->need_width && (job->width != png_uint_32(job->reading->need_width) ||
                                     job->height != png_uint_32(job->reading->need_height)))
        refuse(png, job, png_job::wrong_size);
    // Multiplied as size_t, since two sides within the 2^20 limit set in read_into can have a
    // product that 32 bits do not hold. The check comes before the room is allocated.
    if (std::size_t(job->width) * job->height > max_picture_pixels)
        refuse(png, job, png_job::too_large);

    // The exception must not pass through libpng's C frames, and a longjmp from inside the catch
    // block would leave it unfinished. So it is only noted there, and png_error jumps afterwards.
    bool no_memory = false;
    try {
        out.pixels.assign(std::size_t(job->width) * job->height, 0);
        out.palette.assign(palette_bytes, 0);
    } catch (const std::bad_alloc&) {
        no_memory = true;
    }
    if (no_memory)
        png_error(png, "out of memory");
    job->pixels = out.pixels.data();
    out.width = int(job->width);
    out.height = int(job->height);

    std::uint8_t* palette = out.palette.data();
    if (colour == PNG_COLOR_TYPE_PALETTE) {
        out.has_palette = true;
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &entries, &count);
        // A PNG may have fewer than 256 entries; the rest keep the zeros assigned above, which is
        // black.
        for (int i = 0; i < count && i < 256; ++i) {
            palette[3 * i] = entries[i].red;
            palette[3 * i + 1] = entries[i].green;
            palette[3 * i + 2] = entries[i].blue;
        }
    } else {
        // Grey: value i is index i, and its entry is its grey level.
        const int levels = depth >= 8 ? 256 : 1 << depth;
        for (int i = 0; i < levels; ++i) {
            // Spreads the levels evenly over 0 to 255: a depth of 2 has 4 levels, giving 0, 85,
            // 170 and 255.
            const auto grey = std::uint8_t(i * 255 / (levels - 1));
            palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = grey;
        }
    }
    png_int_32 x = 0, y = 0;
    int unit = 0;
    // An offset in micrometres does not place the picture in pixels and is passed over.
    if (png_get_oFFs(png, info, &x, &y, &unit) && unit == PNG_OFFSET_PIXEL) {
        out.has_origin = true;
        out.x = x;
        out.y = y;
    }
    // A palette or grey picture can be transparent through tRNS without an alpha channel, so both
    // are tested. The flag is set even if every pixel happens to be opaque.
    job->reading->dropped_transparency =
        png_get_valid(png, info, PNG_INFO_tRNS) || (colour & PNG_COLOR_MASK_ALPHA);

    // Indices and grey values as they are, one byte each: no expansion to 8-bit
    // levels, which would change them.
    if (depth < 8)
        png_set_packing(png);
    // Sixteen-bit grey does change, as it must fit one byte. Scaling rounds to the nearest level:
    // 0x00FF becomes 1, where dropping the low byte would give 0.
    if (depth == 16)
        png_set_scale_16(png);
    if (colour & PNG_COLOR_MASK_ALPHA)
        png_set_strip_alpha(png);
    png_set_interlace_handling(png);
    // Puts the transforms into effect, so they must all be set before it. From here a row is width
    // bytes, which on_row relies on.
    png_read_update_info(png, info);
}

void on_row(png_structp png, png_bytep row, png_uint_32 number, int)
{
    auto* job = static_cast<png_job*>(png_get_progressive_ptr(png));
    // An interlaced picture arrives in several passes. libpng gives a null row where a pass has
    // nothing new, and the combine call merges the others into what earlier passes left.
    if (row && number < job->height)
        png_progressive_combine_row(png, job->pixels + std::size_t(number) * job->width, row);
}

void on_end(png_structp png, png_infop)
{
    static_cast<png_job*>(png_get_progressive_ptr(png))->ended = true;
}

// Chunks that give no pixel: skipped unread, so that no text is inflated.
const png_byte ignored_chunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0pCAL\0pHYs\0"
                                  "sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";

// Reads job's PNG. Returns false with job->message or job->refusal set.
bool read_into(png_job* job, const std::uint8_t* data, std::size_t size)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(job->message, sizeof job->message, "out of memory");
        return false;
    }
    // Every jump from the reading callbacks lands here. png and info are not changed after setjmp,
    // so they can still be destroyed; an object with a destructor must not be live across the
    // jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Bounds on what libpng itself may allocate for chunks a hostile file declares.
    png_set_user_limits(png, 1u << 20, 1u << 20);
    png_set_chunk_cache_max(png, 1000);
    png_set_chunk_malloc_max(png, 8u << 20);
    // Each name takes 5 bytes with its NUL, the last one using the literal's own: 80 / 5 = 16
    // chunks. oFFs and tRNS must stay off the list, because on_info asks for them.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, ignored_chunks,
                                int(sizeof ignored_chunks / 5));
    // The progressive reader stops inflating at the last row: compressed data
    // after it is passed over, not inflated to its end.
    png_set_progressive_read_fn(png, job, on_info, on_row, on_end);
    png_process_data(png, info, const_cast<png_bytep>(data), size);
    png_destroy_read_struct(&png, &info, nullptr);
    // png_process_data simply returns when the bytes run out, so without this test a cut-short
    // file would pass as read.
    if (!job->ended) {
        std::snprintf(job->message, sizeof job->message, "file cut short");
        return false;
    }
    return true;
}

// What the writer's callbacks work on.
struct png_output {
    std::vector<std::uint8_t>* bytes;
    char message[200];
};

void on_write_error(png_structp png, png_const_charp message)
{
    auto* out = static_cast<png_output*>(png_get_error_ptr(png));
    std::snprintf(out->message, sizeof out->message, "%s", message);
    png_longjmp(png, 1);
}

void append_bytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<png_output*>(png_get_io_ptr(png));
    // As in on_info, the exception ends here before png_error jumps.
    bool no_memory = false;
    try {
        out->bytes->insert(out->bytes->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        no_memory = true;
    }
    if (no_memory)
        png_error(png, "out of memory");
}

// libpng's own word for a failed allocation, in either case, is ours.
std::string reason_of(const char* message)
{
    const std::string m = message;
    if (m == "out of memory" || m == "Out of memory" || m == "Insufficient memory")
        return "out of memory";
    return m;
}

// Given to libpng because a null flush function would select its default, which takes the io
// pointer for a FILE.
void flush_nothing(png_structp) {}

}  // namespace

bool is_png(const std::uint8_t* data, std::size_t size)
{
    return size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

std::string read_png(const std::uint8_t* data, std::size_t size, picture& out, png_reading& reading)
{
    out = picture{};
    out.format = "PNG";
    if (!is_png(data, size))
        return "not a PNG file";
    png_job job{&out, &reading, {}, png_job::none, false, 0, 0, nullptr};
    if (read_into(&job, data, size))
        return "";
    const std::string size_text = std::to_string(job.width) + "x" + std::to_string(job.height);
    // The failure may come after some rows were stored. No half-read pixels are left, though out
    // may keep its width and height.
    out.pixels.clear();
    switch (job.refusal) {
    case png_job::truecolour:
        return "a truecolour picture; reduce it to 256 colours first, for example "
               "with 'pngquant 256' or ImageMagick's '-colors 256 PNG8:'";
    case png_job::wrong_size:
        return "the picture is " + size_text + "; plorvane needs " +
               std::to_string(reading.need_width) + "x" + std::to_string(reading.need_height);
    case png_job::too_large:
        return "the picture is " + size_text + ", more pixels than the " +
               std::to_string(max_picture_pixels) + " taken";
    case png_job::none:
        break;
    }
    if (reason_of(job.message) == "out of memory")
        return "out of memory";
    return std::string("not a readable PNG file: ") + job.message;
}

std::string encode_png(const png_layout& p, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    png_output out{&bytes, {}};
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, on_write_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return "out of memory";
    }
    // append_bytes may have run before the jump, so after a failure bytes can hold the start of a
    // PNG.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        const std::string reason = reason_of(out.message);
        return reason == "out of memory" ? reason : "cannot encode the PNG: " + reason;
    }
    png_set_write_fn(png, &out, append_bytes, flush_nothing);
    const int colour = p.kind == png_indexed ? PNG_COLOR_TYPE_PALETTE
                       : p.kind == png_grey  ? PNG_COLOR_TYPE_GRAY
                                             : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), 8, colour,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    if (p.kind == png_indexed) {
        // All 256 entries are written, so p.palette must hold 768 bytes, and any index byte has an
        // entry.
        for (int i = 0; i < 256; ++i)
            colours[i] = {p.palette[3 * i], p.palette[3 * i + 1], p.palette[3 * i + 2]};
        png_set_PLTE(png, info, colours, 256);
    }
    if (p.has_origin)
        png_set_oFFs(png, info, p.x, p.y, PNG_OFFSET_PIXEL);
    // Writes the chunks that go before the pixels, so the palette and the offset must be set by
    // now.
    png_write_info(png, info);
    // A stride of 0 means rows without gaps: 10 pixels of RGB take 30 bytes.
    const std::size_t row_bytes =
        p.stride ? p.stride : std::size_t(p.width) * (p.kind == png_rgb ? 3 : 1);
    for (int row = 0; row < p.height; ++row)
        png_write_row(png, p.pixels + std::size_t(row) * row_bytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return "";
}
