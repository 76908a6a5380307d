// Real routines of imaging libraries from the machine's packages, checked
// through libplorvane as their users would check them: libyuv's plane and
// ARGB copies, mirror and conversions at 8 and 32 bits in every layout, and
// pixman's 1- and 4-bit compositing, whose pixels lie least significant bit
// first on a little-endian machine. Each is right where its contract holds,
// and must pass there: a finding here is a false one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <libyuv.h>
#include <pixman.h>

#include "check_support.h"
#include "plorvane/check.h"

namespace {

constexpr int every_layout = PLV_LAYOUT_ALIGNED | PLV_LAYOUT_END | PLV_LAYOUT_TIGHT |
                             PLV_LAYOUT_ODD | PLV_LAYOUT_ROWS | PLV_LAYOUT_BOTTOM_UP;

int stride_of(const plv_source_view* s) { return int(s->stride); }
int stride_of(const plv_view* t) { return int(t->stride); }

void copy_plane(const plv_source_view* s, plv_view* t, void*)
{
    libyuv::CopyPlane(s->pixels, stride_of(s), t->pixels, stride_of(t), s->width, s->height);
}
void mirror_plane(const plv_source_view* s, plv_view* t, void*)
{
    libyuv::MirrorPlane(s->pixels, stride_of(s), t->pixels, stride_of(t), s->width, s->height);
}
void argb_copy(const plv_source_view* s, plv_view* t, void*)
{
    libyuv::ARGBCopy(s->pixels, stride_of(s), t->pixels, stride_of(t), s->width, s->height);
}
void grey_to_argb(const plv_source_view* s, plv_view* t, void*)
{
    libyuv::J400ToARGB(s->pixels, stride_of(s), t->pixels, stride_of(t), s->width, s->height);
}
void extract_alpha(const plv_source_view* s, plv_view* t, void*)
{
    libyuv::ARGBExtractAlpha(s->pixels, stride_of(s), t->pixels, stride_of(t), s->width, s->height);
}

// The same, a pixel at a time.
void mirror_by_pixel(const plv_source_view* s, plv_view* t, void*)
{
    for (int y = 0; y < s->height; ++y)
        for (int x = 0; x < s->width; ++x)
            t->pixels[y * t->stride + x] = s->pixels[y * s->stride + s->width - 1 - x];
}
void grey_to_argb_by_pixel(const plv_source_view* s, plv_view* t, void*)
{
    for (int y = 0; y < s->height; ++y)
        for (int x = 0; x < s->width; ++x) {
            const unsigned char v = s->pixels[y * s->stride + x];
            unsigned char* out = t->pixels + y * t->stride + 4 * x;
            out[0] = out[1] = out[2] = v;  // B, G, R
            out[3] = 255;
        }
}
void extract_alpha_by_pixel(const plv_source_view* s, plv_view* t, void*)
{
    for (int y = 0; y < s->height; ++y)
        for (int x = 0; x < s->width; ++x)
            t->pixels[y * t->stride + x] = s->pixels[y * s->stride + 4 * x + 3];
}

TEST(RealRoutines, LibyuvPassesInEveryLayout)
{
    const struct {
        const char* what;
        plv_routine *routine, *reference;
        int bits, target_bits, target_alignments;
    } cases[] = {
        {"CopyPlane", copy_plane, nullptr, 8, 8, 16},
        {"MirrorPlane", mirror_plane, mirror_by_pixel, 8, 8, 1},
        {"ARGBCopy", argb_copy, nullptr, 32, 32, 16},
        {"J400ToARGB", grey_to_argb, grey_to_argb_by_pixel, 8, 32, 1},
        {"ARGBExtractAlpha", extract_alpha, extract_alpha_by_pixel, 32, 8, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plv_options options = options_at(c.target_bits);
        options.source_bits_per_pixel = c.bits;
        options.layouts = every_layout;
        options.target_alignments = c.target_alignments;
        plv_check* check = plv_check_new(nullptr, nullptr, &options);
        EXPECT_EQ(plv_check_run(check, c.routine, c.reference, nullptr), PLV_STATUS_PASS)
            << report_of(check);
        plv_check_free(check);
    }
}

// An image over a view's rows for pixman, whose rows must start at a 32-bit
// word: its pixels from the word the view's first pixel lies in, and the x
// of that pixel in it.
struct pixman_rows {
    pixman_image_t* image;
    int x;
};
pixman_rows rows_of(pixman_format_code_t format, const unsigned char* first, std::ptrdiff_t stride,
                    int bit_offset, int bits, int width, int height)
{
    const int lead = int(reinterpret_cast<std::uintptr_t>(first) % 4);
    const int x = (lead * 8 + bit_offset) / bits;
    auto* word = reinterpret_cast<std::uint32_t*>(const_cast<unsigned char*>(first) - lead);
    return {pixman_image_create_bits(format, x + width, height, word, int(stride)), x};
}

// pixman's SRC composite of one image onto another of the same format.
void pixman_copy(const plv_source_view* s, plv_view* t, void* c)
{
    const auto format = *static_cast<const pixman_format_code_t*>(c);
    const int bits = s->bits_per_pixel;
    const pixman_rows from =
        rows_of(format, s->pixels, s->stride, s->bit_offset, bits, s->width, s->height);
    const pixman_rows to =
        rows_of(format, t->pixels, t->stride, t->bit_offset, bits, t->width, t->height);
    pixman_image_composite32(PIXMAN_OP_SRC, from.image, nullptr, to.image, from.x, 0, 0, 0, to.x, 0,
                             s->width, s->height);
    pixman_image_unref(from.image);
    pixman_image_unref(to.image);
}

// pixman's 1- and 4-bit pixels lie least significant bit first here: with
// lsb_first it passes in the aligned layout (rows at multiples of 64 bytes,
// as pixman needs them a multiple of 4), every crop at its source's bit; in
// the other order, every crop that does not start and end at a byte's edge
// differs.
TEST(RealRoutines, PixmanPassesLeastSignificantBitFirst)
{
    const struct {
        const char* what;
        pixman_format_code_t format;
        int bits;
        int differ_in_msb_order;  // crops not of whole bytes: (m * bits) % 8 or (k * bits) % 8
    } cases[] = {
        {"a1", PIXMAN_a1, 1, 63},
        {"a4", PIXMAN_a4, 4, 48},
    };
    for (const auto& c : cases)
        for (const bool lsb : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (lsb ? ", LSB first" : ", MSB first"));
            plv_options options = options_at(c.bits);
            options.source_bits_per_pixel = c.bits;
            options.layouts = PLV_LAYOUT_ALIGNED;
            options.lsb_first = lsb;
            plv_check* check = plv_check_new(nullptr, nullptr, &options);
            pixman_format_code_t format = c.format;
            EXPECT_EQ(plv_check_run(check, pixman_copy, nullptr, &format), lsb ? 0 : 1)
                << report_of(check);
            const plv_result* result = plv_check_result(check);
            ASSERT_NE(result, nullptr) << plv_check_error(check);
            EXPECT_EQ(result->totals.compared - result->totals.same,
                      lsb ? 0 : c.differ_in_msb_order);
            plv_check_free(check);
        }
}

// pixman's 32-bit composite with its requirements stated, a stride that is
// a multiple of 4 and 4-aligned pixels: it passes in every layout that meets
// them, and the result says which were left out (the odd one: its strides
// are odd).
TEST(RealRoutines, PixmanPassesWithItsRequirementsStated)
{
    plv_options options = options_at(32);
    options.source_bits_per_pixel = 32;
    options.layouts = every_layout;
    options.stride_multiple = 4;
    options.row_alignment = 4;
    plv_check* check = plv_check_new(nullptr, nullptr, &options);
    pixman_format_code_t format = PIXMAN_a8r8g8b8;
    EXPECT_EQ(plv_check_run(check, pixman_copy, nullptr, &format), PLV_STATUS_PASS)
        << report_of(check).substr(0, 3000);
    const plv_result* result = plv_check_result(check);
    ASSERT_NE(result, nullptr) << plv_check_error(check);
    EXPECT_NE(std::string(result->checked)
                  .find("; left out by the routine's requirements: the odd layout for every crop "
                        "(a stride that is a multiple of 4)"),
              std::string::npos)
        << result->checked;
    plv_check_free(check);
}

}  // namespace

namespace {

// libyuv's routines on pictures of planes, and the same through libyuv's C
// path alone (its CPU flags masked, as its own tests compare them), for the
// reference. A routine that returns an error fails its call.
const plv_source_plane& in(const plv_source_view* s, int i) { return s->planes[i]; }
const plv_plane& out(plv_view* t, int i) { return t->planes[i]; }
int stride_of(const plv_source_plane& p) { return int(p.stride); }
int stride_of(const plv_plane& p) { return int(p.stride); }
void returned(int status)
{
    if (status != 0)
        plv_check_fail(("returned " + std::to_string(status)).c_str());
}

void i420_to_argb(const plv_source_view* s, plv_view* t, void*)
{
    returned(libyuv::I420ToARGB(in(s, 0).pixels, stride_of(in(s, 0)), in(s, 1).pixels,
                                stride_of(in(s, 1)), in(s, 2).pixels, stride_of(in(s, 2)),
                                t->pixels, stride_of(t), s->width, s->height));
}
void nv12_to_argb(const plv_source_view* s, plv_view* t, void*)
{
    returned(libyuv::NV12ToARGB(in(s, 0).pixels, stride_of(in(s, 0)), in(s, 1).pixels,
                                stride_of(in(s, 1)), t->pixels, stride_of(t), s->width, s->height));
}
void argb_to_i420(const plv_source_view* s, plv_view* t, void*)
{
    returned(libyuv::ARGBToI420(s->pixels, stride_of(s), out(t, 0).pixels, stride_of(out(t, 0)),
                                out(t, 1).pixels, stride_of(out(t, 1)), out(t, 2).pixels,
                                stride_of(out(t, 2)), s->width, s->height));
}
void i420_copy(const plv_source_view* s, plv_view* t, void*)
{
    returned(libyuv::I420Copy(
        in(s, 0).pixels, stride_of(in(s, 0)), in(s, 1).pixels, stride_of(in(s, 1)), in(s, 2).pixels,
        stride_of(in(s, 2)), out(t, 0).pixels, stride_of(out(t, 0)), out(t, 1).pixels,
        stride_of(out(t, 1)), out(t, 2).pixels, stride_of(out(t, 2)), s->width, s->height));
}
void nv12_to_i420(const plv_source_view* s, plv_view* t, void*)
{
    returned(libyuv::NV12ToI420(in(s, 0).pixels, stride_of(in(s, 0)), in(s, 1).pixels,
                                stride_of(in(s, 1)), out(t, 0).pixels, stride_of(out(t, 0)),
                                out(t, 1).pixels, stride_of(out(t, 1)), out(t, 2).pixels,
                                stride_of(out(t, 2)), s->width, s->height));
}
void yuy2_to_argb(const plv_source_view* s, plv_view* t, void*)
{
    returned(
        libyuv::YUY2ToARGB(s->pixels, stride_of(s), t->pixels, stride_of(t), s->width, s->height));
}

void i420_scale_half(const plv_source_view* s, plv_view* t, void*)
{
    returned(libyuv::I420Scale(in(s, 0).pixels, stride_of(in(s, 0)), in(s, 1).pixels,
                               stride_of(in(s, 1)), in(s, 2).pixels, stride_of(in(s, 2)), s->width,
                               s->height, out(t, 0).pixels, stride_of(out(t, 0)), out(t, 1).pixels,
                               stride_of(out(t, 1)), out(t, 2).pixels, stride_of(out(t, 2)),
                               t->width, t->height, libyuv::kFilterBox));
}
void i420_rotate_90(const plv_source_view* s, plv_view* t, void*)
{
    returned(libyuv::I420Rotate(in(s, 0).pixels, stride_of(in(s, 0)), in(s, 1).pixels,
                                stride_of(in(s, 1)), in(s, 2).pixels, stride_of(in(s, 2)),
                                out(t, 0).pixels, stride_of(out(t, 0)), out(t, 1).pixels,
                                stride_of(out(t, 1)), out(t, 2).pixels, stride_of(out(t, 2)),
                                s->width, s->height, libyuv::kRotate90));
}

// Calls the routine given as context with libyuv's SIMD paths off.
template <plv_routine* routine>
void c_path(const plv_source_view* s, plv_view* t, void* c)
{
    libyuv::MaskCpuFlags(1);  // initialised, and no SIMD
    routine(s, t, c);
    libyuv::MaskCpuFlags(-1);
}

TEST(RealRoutines, LibyuvPlanarRoutinesPassAgainstTheirCPathInEveryLayoutAndRowRange)
{
    const struct {
        const char* what;
        plv_routine *routine, *reference;
        int source_format, source_bits, target_format, target_bits;
        int scale_den, swap_axes;  // a target of its own size
    } cases[] = {
        {"I420ToARGB", i420_to_argb, c_path<i420_to_argb>, PLV_PICTURE_I420, 8, PLV_PICTURE_PACKED,
         32, 0, 0},
        {"NV12ToARGB", nv12_to_argb, c_path<nv12_to_argb>, PLV_PICTURE_NV12, 8, PLV_PICTURE_PACKED,
         32, 0, 0},
        {"ARGBToI420", argb_to_i420, c_path<argb_to_i420>, PLV_PICTURE_PACKED, 32, PLV_PICTURE_I420,
         8, 0, 0},
        {"I420Copy", i420_copy, nullptr, PLV_PICTURE_I420, 8, PLV_PICTURE_I420, 8, 0, 0},
        {"NV12ToI420", nv12_to_i420, c_path<nv12_to_i420>, PLV_PICTURE_NV12, 8, PLV_PICTURE_I420, 8,
         0, 0},
        {"YUY2ToARGB", yuy2_to_argb, c_path<yuy2_to_argb>, PLV_PICTURE_YUY2, 8, PLV_PICTURE_PACKED,
         32, 0, 0},
        {"I420Scale 2:1, box", i420_scale_half, c_path<i420_scale_half>, PLV_PICTURE_I420, 8,
         PLV_PICTURE_I420, 8, 2, 0},
        {"I420Rotate 90", i420_rotate_90, c_path<i420_rotate_90>, PLV_PICTURE_I420, 8,
         PLV_PICTURE_I420, 8, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plv_options options = options_at(c.target_bits);
        options.source_bits_per_pixel = c.source_bits;
        options.source_format = c.source_format;
        options.target_format = c.target_format;
        options.layouts = every_layout;
        options.scale_x_den = options.scale_y_den = c.scale_den;
        options.swap_axes = c.swap_axes;
        options.top_high = 6;  // each first row's residue of the chroma's 2, and odd heights
        options.bottom_high = 3;
        plv_check* check = plv_check_new(nullptr, nullptr, &options);
        EXPECT_EQ(plv_check_run(check, c.routine, c.reference, nullptr), PLV_STATUS_PASS)
            << report_of(check).substr(0, 4000);
        plv_check_free(check);
    }
}

}  // namespace
