// Real routines with contracts of their own, checked as their users would
// state them: swscale's filtering path writes each target row on to a
// multiple of 16 pixels, SDL's surfaces take no negative pitch. Right where
// the contract holds, and found where it is stated short.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "check_support.h"
#include "crops_found.h"
#include "plorvane/check.h"

namespace {

int up_to(int w, int n) { return (w + n - 1) / n * n; }

// swscale's RGB24 to grey at the crop's size, through its filtering path:
// with the processor's SIMD, or (the reference) its C path alone, both
// bit-exact.
void rgb_to_grey(const plv_source_view* s, plv_view* t, bool c_path)
{
    if (c_path)
        av_force_cpu_flags(0);
    SwsContext* context =
        sws_getContext(s->width, s->height, AV_PIX_FMT_RGB24, t->width, t->height, AV_PIX_FMT_GRAY8,
                       SWS_BILINEAR | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (c_path)
        av_force_cpu_flags(-1);
    if (!context)
        plv_check_fail("sws_getContext failed");
    const std::uint8_t* from[4] = {s->pixels};
    const int from_stride[4] = {int(s->stride)};
    std::uint8_t* to[4] = {t->pixels};
    const int to_stride[4] = {int(t->stride)};
    const int rows = sws_scale(context, from, from_stride, 0, s->height, to, to_stride);
    sws_freeContext(context);
    if (rows != t->height)
        plv_check_fail("sws_scale wrote fewer rows");
}
void rgb_to_grey_simd(const plv_source_view* s, plv_view* t, void*) { rgb_to_grey(s, t, false); }
void rgb_to_grey_c(const plv_source_view* s, plv_view* t, void*) { rgb_to_grey(s, t, true); }

// swscale reads each source row on too, as far as FFmpeg's buffers pad
// their input (64 bytes): with less, a read past the allowance faults.
TEST(StatedContracts, SwscalePassesWithItsRunOnAllowedAndIsFoundWithLess)
{
    av_log_set_level(AV_LOG_ERROR);  // not the unaligned layouts' speed warnings
    const struct {
        int overwrite_multiple, overread_bytes;
        std::function<bool(int)> breaks;  // of a crop's width, 626 to 640
    } cases[] = {
        {16, 64, [](int) { return false; }},
        {8, 64, [](int w) { return up_to(w, 16) != up_to(w, 8); }},
        {0, 64, [](int w) { return w % 16 != 0; }},
        {16, 0, [](int) { return true; }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.overwrite_multiple) + " " + std::to_string(k.overread_bytes));
        plv_options o = options_at(8);
        o.source_bits_per_pixel = 24;
        o.layouts = every_check_layout;
        o.overwrite_multiple = k.overwrite_multiple;
        o.overread_bytes = k.overread_bytes;
        plv_check* c = plv_check_new(nullptr, nullptr, &o);
        const int status = plv_check_run(c, rgb_to_grey_simd, rgb_to_grey_c, nullptr);
        expect_found_exactly(c, status,
                             [&](const plv_record& r) { return k.breaks(r.expected_area.width); });
        plv_check_free(c);
    }
}

// SDL's blit of one surface onto another over the views' rows: 32-bit ARGB
// to the same, or 8-bit indices through the source's palette to ARGB.
void sdl_blit(const plv_source_view* s, plv_view* t, void*)
{
    const bool indexed = s->bits_per_pixel == 8;
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<unsigned char*>(s->pixels), s->width, s->height, s->bits_per_pixel,
        int(s->stride), indexed ? SDL_PIXELFORMAT_INDEX8 : SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* to = SDL_CreateRGBSurfaceWithFormatFrom(t->pixels, t->width, t->height, 32,
                                                         int(t->stride), SDL_PIXELFORMAT_ARGB8888);
    // Kept in the frame as a plain array: plv_check_fail leaves it at once.
    char error[256] = "";
    if (!from || !to)
        SDL_strlcpy(error, SDL_GetError(), sizeof error);
    if (from && to) {
        if (indexed) {
            SDL_Color colours[256];
            for (int i = 0; i < 256; ++i)
                colours[i] = {s->palette[3 * i], s->palette[3 * i + 1], s->palette[3 * i + 2], 255};
            SDL_SetPaletteColors(from->format->palette, colours, 0, 256);
        }
        SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(from, nullptr, to, nullptr);
    }
    SDL_FreeSurface(from);
    SDL_FreeSurface(to);
    if (*error)
        plv_check_fail(error);
}

// The indices' colours as ARGB in memory: B, G, R, 255.
void indexed_to_argb(const plv_source_view* s, plv_view* t, void*)
{
    for (int y = 0; y < s->height; ++y)
        for (int x = 0; x < s->width; ++x) {
            const unsigned char* rgb = s->palette + 3 * s->pixels[y * s->stride + x];
            unsigned char* out = t->pixels + y * t->stride + 4 * x;
            out[0] = rgb[2];
            out[1] = rgb[1];
            out[2] = rgb[0];
            out[3] = 255;
        }
}

// SDL's surfaces take no negative pitch, and its blits to 32-bit pixels
// step rows by whole pixels: the pitch a multiple of 4.
TEST(StatedContracts, SdlBlitPassesWithItsRequirementsStated)
{
    const struct {
        const char* what;
        int bits;
        plv_routine* reference;
        int stride_multiple;
        const char* left_out;
    } cases[] = {
        {"ARGB8888 to ARGB8888", 32, nullptr, 0,
         "; left out by the routine's requirements: the bottom-up layout for every crop (no "
         "negative stride)"},
        {"INDEX8 to ARGB8888", 8, indexed_to_argb, 4,
         "; left out by the routine's requirements: the tight layout for 48 of 64 crops (a "
         "stride that is a multiple of 4), the odd layout for every crop (a stride that is a "
         "multiple of 4), the bottom-up layout for every crop (no negative stride)"},
    };
    for (const auto& k : cases)
        for (const bool stated : {true, false}) {
            SCOPED_TRACE(std::string(k.what) + (stated ? ", stated" : ", unstated"));
            plv_options o = options_at(32);
            o.source_bits_per_pixel = k.bits;
            o.layouts = every_check_layout;
            if (stated) {
                o.positive_stride = 1;
                o.stride_multiple = k.stride_multiple;
            }
            plv_check* c = plv_check_new(nullptr, nullptr, &o);
            const int status = plv_check_run(c, sdl_blit, k.reference, nullptr);
            const plv_result* r = plv_check_result(c);
            ASSERT_NE(r, nullptr) << plv_check_error(c);
            if (stated) {
                EXPECT_EQ(status, PLV_STATUS_PASS) << report_of(c);
                EXPECT_NE(std::string(r->checked).find(k.left_out), std::string::npos)
                    << r->checked;
            } else {
                // Every crop's bottom-up call fails: SDL refuses the pitch.
                EXPECT_EQ(status, PLV_STATUS_FINDINGS);
                const std::string report = report_of(c);
                for (std::size_t i = 0; i < r->record_count; ++i)
                    EXPECT_NE(report.find(std::string(r->records[i].expected) +
                                          " (bottom-up layout): fault: the routine failed: "),
                              std::string::npos)
                        << report;
            }
            plv_check_free(c);
        }
}

}  // namespace
