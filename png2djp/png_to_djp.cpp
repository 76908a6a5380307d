#include "png_to_djp.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "imagefiles/picture_formats.h"

namespace {

// What the libpng callbacks work on. Plain data only: libpng leaves by longjmp,
// which runs no destructors.
struct png_job {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
    char message[200];
    std::uint8_t* djp;  // djp_pixels_at + 640 x 400 bytes, zeroed
    bool dropped_alpha;
    bool truecolour;
    png_uint_32 width, height;
};

void on_error(png_structp png, png_const_charp message)
{
    auto* job = static_cast<png_job*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void read_bytes(png_structp png, png_bytep out, png_size_t count)
{
    auto* job = static_cast<png_job*>(png_get_io_ptr(png));
    if (count > job->size - job->at)
        png_error(png, "file cut short");
    std::memcpy(out, job->data + job->at, count);
    job->at += count;
}

void put16(std::uint8_t* at, unsigned value)
{
    at[0] = std::uint8_t(value & 0xFF);
    at[1] = std::uint8_t(value >> 8);
}

// Reads the PNG of job into job->djp. Returns false with job->message set, or
// with job->truecolour or a wrong size noted for the caller to explain.
bool convert(png_job* job)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(job->message, sizeof job->message, "out of memory");
        return false;
    }
    // Everything the rows need is in job->djp, allocated by the caller; these
    // bound what libpng itself may allocate for chunks a hostile file declares.
    png_bytep rows[picture_height];
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_user_limits(png, 1u << 20, 1u << 20);
    png_set_chunk_cache_max(png, 1000);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_set_read_fn(png, job, read_bytes);
    png_read_info(png, info);

    job->width = png_get_image_width(png, info);
    job->height = png_get_image_height(png, info);
    const int colour = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if ((colour & PNG_COLOR_MASK_COLOR) && colour != PNG_COLOR_TYPE_PALETTE) {
        job->truecolour = true;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    if (job->width != picture_width || job->height != picture_height) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    std::uint8_t* palette = job->djp + djp_palette_at;
    if (colour == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &entries, &count);
        for (int i = 0; i < count && i < 256; ++i) {
            palette[3 * i] = entries[i].red;
            palette[3 * i + 1] = entries[i].green;
            palette[3 * i + 2] = entries[i].blue;
        }
    } else {
        // Grey: value i is index i, and its entry is its grey level.
        const int levels = depth >= 8 ? 256 : 1 << depth;
        for (int i = 0; i < levels; ++i) {
            const auto grey = std::uint8_t(i * 255 / (levels - 1));
            palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = grey;
        }
    }
    job->dropped_alpha = png_get_valid(png, info, PNG_INFO_tRNS) || (colour & PNG_COLOR_MASK_ALPHA);

    // Indices and grey values as they are, one byte each: no expansion to 8-bit
    // levels, which would change them.
    if (depth < 8)
        png_set_packing(png);
    if (depth == 16)
        png_set_scale_16(png);
    if (colour & PNG_COLOR_MASK_ALPHA)
        png_set_strip_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    std::uint8_t* pixels = job->djp + djp_pixels_at;
    for (int r = 0; r < picture_height; ++r)
        rows[r] = pixels + r * picture_width;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

djp_result png_to_djp(const std::uint8_t* data, std::size_t size)
{
    djp_result result;
    result.file.assign(djp_pixels_at + picture_width * picture_height, 0);
    png_job job{data, size, 0, {}, result.file.data(), false, false, 0, 0};
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        result.error = "not a PNG file";
    } else if (!convert(&job)) {
        if (job.truecolour)
            result.error = "a truecolour picture; reduce it to 256 colours first, for example "
                           "with 'pngquant 256' or ImageMagick's '-colors 256 PNG8:'";
        else if (job.message[0])
            result.error = std::string("not a readable PNG file: ") + job.message;
        else
            result.error = "the picture is " + std::to_string(job.width) + "x" +
                           std::to_string(job.height) + "; plorvane needs 640x400";
    }
    if (!result.error.empty()) {
        result.file.clear();
        return result;
    }
    if (job.dropped_alpha)
        result.notes.push_back("transparency dropped (DJP has none)");
    put16(result.file.data() + djp_width_at, picture_width);
    put16(result.file.data() + djp_height_at, picture_height);
    return result;
}
