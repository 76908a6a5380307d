#include "png_files.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/picture_formats.h"

namespace {

// Allocations for libpng and zlib, which note a failure where it happens, so that
// whatever words libpng then reports it in, the reason given is "out of memory".
png_voidp allocate(png_structp png, png_alloc_size_t size)
{
    void* block = std::malloc(size);
    if (!block)
        *static_cast<bool*>(png_get_mem_ptr(png)) = true;
    return block;
}

void release(png_structp, png_voidp block) { std::free(block); }

// What the libpng callbacks work on. Plain data and pointers only: libpng leaves
// by longjmp, which runs no destructors.
struct png_job {
    picture* out;
    png_reading* reading;
    bool out_of_memory;
    char message[200];
    enum { none, truecolour, wrong_size, too_large, bad_origin, unknown_critical } refusal;
    char unknown[5];  // the unknown critical chunk's name
    bool ended;
    bool data_lost;  // libpng warned that compressed image data was damaged
    png_uint_32 width, height;
    std::uint8_t* pixels;
    bool has_origin;
    png_int_32 x, y;
};

void on_error(png_structp png, png_const_charp message)
{
    auto* job = static_cast<png_job*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", message);
    png_longjmp(png, 1);
}

// libpng only warns when the image data is damaged after the last row it needs
// (a wrong checksum, the stream cut short after it), or when a zlib error
// before it was taken as benign (rows then go missing, which is checked too).
// Either means data was lost; its other warnings do not.
void on_read_warning(png_structp png, png_const_charp message)
{
    auto* job = static_cast<png_job*>(png_get_error_ptr(png));
    static const struct {
        const char* warning;
        const char* reason;
    } lost[] = {
        {"ADLER32 checksum mismatch", "damaged image data: its zlib stream is invalid"},
        {"Truncated compressed data in IDAT",
         "damaged image data: its zlib stream is invalid or cut short after the last row"},
    };
    for (const auto& l : lost)
        if (std::strstr(message, l.warning) && !job->data_lost) {
            job->data_lost = true;
            std::snprintf(job->message, sizeof job->message, "%s", l.reason);
        }
}

void on_warning(png_structp, png_const_charp) {}

void refuse(png_structp png, png_job* job, decltype(png_job::refusal) why)
{
    job->refusal = why;
    png_longjmp(png, 1);
}

// oFFs, read here rather than by libpng, which takes the forbidden value -2^31
// for 0: a file that holds it is damaged. One that libpng would ignore (of the
// wrong length, after the image data, a second one) is ignored. A critical
// chunk that libpng does not know means the picture cannot be read as its
// maker meant: refused, as PNG requires. (Every chunk's CRC is checked: a
// wrong one is damage, never a chunk quietly dropped.)
int on_chunk(png_structp png, png_unknown_chunkp chunk)
{
    auto* job = static_cast<png_job*>(png_get_user_chunk_ptr(png));
    if (!(chunk->name[0] & 0x20)) {
        std::memcpy(job->unknown, chunk->name, 4);
        job->unknown[4] = '\0';
        refuse(png, job, png_job::unknown_critical);
    }
    if (std::memcmp(chunk->name, "oFFs", 4) != 0 || chunk->size != 9 || job->pixels ||
        job->has_origin)
        return 1;
    const png_uint_32 x = png_get_uint_32(chunk->data), y = png_get_uint_32(chunk->data + 4);
    if (x == 0x80000000u || y == 0x80000000u)
        refuse(png, job, png_job::bad_origin);
    if (chunk->data[8] == PNG_OFFSET_PIXEL) {
        job->has_origin = true;
        job->x = png_get_int_32(chunk->data);
        job->y = png_get_int_32(chunk->data + 4);
    }
    return 1;
}

// The header: refuses what the companions do not take, before any allocation.
void check_header(png_structp png, png_infop info, png_job* job)
{
    job->width = png_get_image_width(png, info);
    job->height = png_get_image_height(png, info);
    const int colour = png_get_color_type(png, info);
    if ((colour & PNG_COLOR_MASK_COLOR) && colour != PNG_COLOR_TYPE_PALETTE)
        refuse(png, job, png_job::truecolour);
    if (job->reading->need_width && (job->width != png_uint_32(job->reading->need_width) ||
                                     job->height != png_uint_32(job->reading->need_height)))
        refuse(png, job, png_job::wrong_size);
    if (std::size_t(job->width) * job->height > max_picture_pixels)
        refuse(png, job, png_job::too_large);
}

// The palette: an indexed PNG's own (entries past its PLTE's are 0), or for a
// grey one, value i as index i, its entry its grey level.
void read_palette(png_structp png, png_infop info, picture& out)
{
    std::uint8_t* palette = out.palette.data();
    const int depth = png_get_bit_depth(png, info);
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
        out.has_palette = true;
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &entries, &count);
        for (int i = 0; i < count && i < 256; ++i) {
            palette[3 * i] = entries[i].red;
            palette[3 * i + 1] = entries[i].green;
            palette[3 * i + 2] = entries[i].blue;
        }
        return;
    }
    const int levels = depth >= 8 ? 256 : 1 << depth;
    for (int i = 0; i < levels; ++i) {
        const auto grey = std::uint8_t(i * 255 / (levels - 1));
        palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = grey;
    }
}

// Indices and grey values as they are, one byte each: no expansion to 8-bit
// levels, which would change them; alpha dropped; passes combined.
void set_transforms(png_structp png, png_infop info)
{
    const int colour = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (depth < 8)
        png_set_packing(png);
    if (depth == 16)
        png_set_scale_16(png);
    if (colour & PNG_COLOR_MASK_ALPHA)
        png_set_strip_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

// The header is in: check it, make room for the pixels, read the palette and
// set the transforms.
void on_info(png_structp png, png_infop info)
{
    auto* job = static_cast<png_job*>(png_get_progressive_ptr(png));
    picture& out = *job->out;
    check_header(png, info, job);
    bool no_memory = false;
    try {
        out.pixels.assign(std::size_t(job->width) * job->height, 0);
        out.palette.assign(palette_bytes, 0);
    } catch (const std::bad_alloc&) {
        no_memory = true;
    }
    if (no_memory) {
        job->out_of_memory = true;
        png_error(png, "out of memory");
    }
    job->pixels = out.pixels.data();
    out.width = int(job->width);
    out.height = int(job->height);
    read_palette(png, info, out);
    job->reading->dropped_transparency = png_get_valid(png, info, PNG_INFO_tRNS) ||
                                         (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA);
    set_transforms(png, info);
}

void on_row(png_structp png, png_bytep row, png_uint_32 number, int)
{
    auto* job = static_cast<png_job*>(png_get_progressive_ptr(png));
    if (row && number < job->height)
        png_progressive_combine_row(png, job->pixels + std::size_t(number) * job->width, row);
}

void on_end(png_structp png, png_infop info)
{
    auto* job = static_cast<png_job*>(png_get_progressive_ptr(png));
    // Whether every row (of every pass) came: libpng counts the passes past
    // the last one of an interlaced picture, and the rows of a plain one.
    const bool whole = png_get_interlace_type(png, info) == PNG_INTERLACE_NONE
                           ? png_get_current_row_number(png) >= job->height
                           : png_get_current_pass_number(png) >= 7;
    if (!whole && !job->data_lost)
        std::snprintf(job->message, sizeof job->message,
                      "damaged image data: it ends before the last row");
    job->data_lost = job->data_lost || !whole;
    job->ended = true;
}

// Chunks that give no pixel: skipped unread, so that no text is inflated.
const png_byte ignored_chunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0pCAL\0pHYs\0"
                                  "sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";

// Reads job's PNG. Returns false with job->message or job->refusal set.
bool read_into(png_job* job, const std::uint8_t* data, std::size_t size)
{
    png_structp png =
        png_create_read_struct_2(PNG_LIBPNG_VER_STRING, job, on_error, on_read_warning,
                                 &job->out_of_memory, allocate, release);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        job->out_of_memory = true;
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // A wrong CRC in any chunk is damage: libpng would drop an ancillary chunk,
    // and a dropped oFFs would put the picture at a guessed place.
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    // Bounds on what libpng itself may allocate for chunks a hostile file declares.
    png_set_user_limits(png, 1u << 20, 1u << 20);
    png_set_chunk_cache_max(png, 1000);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, ignored_chunks,
                                int(sizeof ignored_chunks / 5));
    static const png_byte own_chunks[] = "oFFs";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, own_chunks, 1);
    png_set_read_user_chunk_fn(png, job, on_chunk);
    // The progressive reader stops inflating at the last row: compressed data
    // after it is passed over, not inflated to its end.
    png_set_progressive_read_fn(png, job, on_info, on_row, on_end);
    png_process_data(png, info, const_cast<png_bytep>(data), size);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!job->ended) {
        std::snprintf(job->message, sizeof job->message, "file cut short");
        return false;
    }
    return !job->data_lost;
}

// What the writer's callbacks work on.
struct png_output {
    std::vector<std::uint8_t>* bytes;
    bool out_of_memory;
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
    bool no_memory = false;
    try {
        out->bytes->insert(out->bytes->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        no_memory = true;
    }
    if (no_memory) {
        out->out_of_memory = true;
        png_error(png, "out of memory");
    }
}

void flush_nothing(png_structp) {}

}  // namespace

bool is_png(const std::uint8_t* data, std::size_t size)
{
    return size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

failure read_png(const std::uint8_t* data, std::size_t size, picture& out, png_reading& reading)
{
    reset_picture(out);
    out.format = png_format;
    if (!is_png(data, size))
        return "not a PNG file";
    png_job job{&out,  &reading, false, {},      png_job::none, {}, false,
                false, 0,        0,     nullptr, false,         0,  0};
    if (read_into(&job, data, size)) {
        out.has_origin = job.has_origin;
        out.x = job.x;
        out.y = job.y;
        return "";
    }
    const std::string size_text = std::to_string(job.width) + "x" + std::to_string(job.height);
    out.pixels.clear();
    switch (job.refusal) {
    case png_job::truecolour:
        if (reading.by_index)
            return "a truecolour picture, which has no indices to compare; write the indices "
                   "instead: an indexed PNG with the crop's palette, or a grey PNG of the "
                   "indices (reducing its colours, with pngquant for one, would renumber them)";
        return "a truecolour picture; reduce it to 256 colours first, for example "
               "with 'pngquant 256' or ImageMagick's '-colors 256 PNG8:'";
    case png_job::wrong_size:
        return "the picture is " + size_text + "; plorvane needs " +
               std::to_string(reading.need_width) + "x" + std::to_string(reading.need_height);
    case png_job::too_large:
        return "the picture is " + size_text + ", more pixels than the " +
               std::to_string(max_picture_pixels) + " taken";
    case png_job::bad_origin:
        return "damaged: its oFFs chunk holds -2147483648, which PNG forbids";
    case png_job::unknown_critical:
        return std::string("an unknown critical chunk ") + job.unknown +
               ", which a reader must refuse: the picture cannot be read as meant";
    case png_job::none:
        break;
    }
    if (job.out_of_memory)
        return "out of memory";
    return std::string("not a readable PNG file: ") + job.message;
}

failure encode_png(const png_layout& p, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    png_output out{&bytes, false, {}};
    png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &out, on_write_error,
                                                on_warning, &out.out_of_memory, allocate, release);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return "out of memory";
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return out.out_of_memory ? "out of memory"
                                 : std::string("cannot encode the PNG: ") + out.message;
    }
    png_set_write_fn(png, &out, append_bytes, flush_nothing);
    const int colour = p.kind == png_indexed ? PNG_COLOR_TYPE_PALETTE
                       : p.kind == png_grey  ? PNG_COLOR_TYPE_GRAY
                                             : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), 8, colour,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    if (p.kind == png_indexed) {
        for (int i = 0; i < 256; ++i)
            colours[i] = {p.palette[3 * i], p.palette[3 * i + 1], p.palette[3 * i + 2]};
        png_set_PLTE(png, info, colours, 256);
    }
    if (p.has_origin)
        png_set_oFFs(png, info, p.x, p.y, PNG_OFFSET_PIXEL);
    png_text software{};
    if (p.software) {
        software.compression = PNG_TEXT_COMPRESSION_NONE;
        software.key = const_cast<char*>("Software");
        software.text = const_cast<char*>(p.software);
        png_set_text(png, info, &software, 1);
    }
    // zlib level 3: on the banded picture's crops level 6 took twice as long
    // for 30 % less, level 1 no less time. The Up filter, one for every row:
    // the sample's rows differ from the row above by one value, and a view's
    // magnified rows repeat, so Up leaves runs that deflate takes fast (a
    // sample crop: 0.6 ms and 1.7 kB, against 9 ms and 209 kB unfiltered);
    // the adaptive filters took four times as long (and gained nothing on the
    // views).
    png_set_compression_level(png, 3);
    png_set_filter(png, 0, PNG_FILTER_UP);
    png_write_info(png, info);
    const std::size_t row_bytes =
        p.stride ? p.stride : std::size_t(p.width) * (p.kind == png_rgb ? 3 : 1);
    for (int row = 0; row < p.height; ++row)
        png_write_row(png, p.pixels + std::size_t(row) * row_bytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return "";
}

bool png_software_is(const std::uint8_t* data, std::size_t size, const char* program)
{
    if (!is_png(data, size))
        return false;
    const std::string key = std::string("Software") + '\0' + program;
    for (std::size_t at = 8; at + 8 <= size;) {
        const std::size_t length = std::size_t(data[at]) << 24 | std::size_t(data[at + 1]) << 16 |
                                   std::size_t(data[at + 2]) << 8 | data[at + 3];
        const std::string type(reinterpret_cast<const char*>(data + at + 4), 4);
        if (type == "IDAT" || type == "IEND" || length > size - at - 8)
            return false;
        if (type == "tEXt" && length >= key.size() &&
            std::equal(key.begin(), key.end(), data + at + 8))
            return true;
        at += 12 + length;
    }
    return false;
}
