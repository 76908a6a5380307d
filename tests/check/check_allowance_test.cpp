// What a routine may touch past a row's end by contract: within the
// allowance nothing is a finding, one byte beyond it is, in every layout;
// each side's allowance is its own, and an allowance the padding cannot
// hold is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "check_support.h"
#include "crops_found.h"
#include "plorvane/check.h"

namespace {

int up_to(int w, int n) { return (w + n - 1) / n * n; }

// Copies that run on past each target row: to a multiple of 16 pixels, one
// byte more, 7 bytes; and one that works upwards, each row's run-on written
// over the start of the row above it unless the stride holds it.
void write_past(plv_view* t, int y, int bytes)
{
    std::memset(t->pixels + y * t->stride + t->width, 0x33, std::size_t(bytes));
}
void writes_to_16(const plv_source_view* s, plv_view* t, void* c)
{
    copy(s, t, c);
    for (int y = 0; y < t->height; ++y)
        write_past(t, y, up_to(t->width, 16) - t->width);
}
void writes_past_16(const plv_source_view* s, plv_view* t, void* c)
{
    copy(s, t, c);
    for (int y = 0; y < t->height; ++y)
        write_past(t, y, up_to(t->width, 16) - t->width + 1);
}
void writes_7(const plv_source_view* s, plv_view* t, void* c)
{
    copy(s, t, c);
    for (int y = 0; y < t->height; ++y)
        write_past(t, y, 7);
}
void writes_to_16_upwards(const plv_source_view* s, plv_view* t, void*)
{
    for (int y = t->height - 1; y >= 0; --y) {
        std::memcpy(t->pixels + y * t->stride, s->pixels + y * s->stride, std::size_t(s->width));
        write_past(t, y, up_to(t->width, 16) - t->width);
    }
}

// Copies that read each source row on: to a multiple of 16 pixels, one
// byte more.
volatile unsigned read_sink;
void read_past(const plv_source_view* s, plv_view* t, int n)
{
    for (int y = 0; y < s->height; ++y) {
        const unsigned char* row = s->pixels + y * s->stride;
        unsigned sum = 0;
        for (int x = 0; x < n; ++x)
            sum += *static_cast<const volatile unsigned char*>(row + x);
        read_sink = sum;
        std::memcpy(t->pixels + y * t->stride, row, std::size_t(s->width));
    }
}
void reads_to_16(const plv_source_view* s, plv_view* t, void*)
{
    read_past(s, t, up_to(s->width, 16));
}
void reads_past_16(const plv_source_view* s, plv_view* t, void*)
{
    read_past(s, t, up_to(s->width, 16) + 1);
}

// A crop's width (its record's expected area is the crop).
int width_of(const plv_record& r) { return r.expected_area.width; }

TEST(Allowances, WithinThemNothingIsAFindingAndOneByteBeyondIs)
{
    const struct {
        const char* what;
        plv_routine* routine;
        std::function<void(plv_options&)> state;
        std::function<bool(int)> breaks;  // of a crop's width
    } cases[] = {
        {"writes to 16 pixels, allowed", writes_to_16,
         [](plv_options& o) { o.overwrite_multiple = 16; }, [](int) { return false; }},
        {"writes to 16 pixels, unstated", writes_to_16, [](plv_options&) {},
         [](int w) { return w % 16 != 0; }},
        {"writes to 16 pixels, 8 allowed", writes_to_16,
         [](plv_options& o) { o.overwrite_multiple = 8; },
         [](int w) { return up_to(w, 16) != up_to(w, 8); }},
        {"writes a byte past 16 pixels", writes_past_16,
         [](plv_options& o) { o.overwrite_multiple = 16; }, [](int) { return true; }},
        {"writes 7 bytes, 7 allowed", writes_7, [](plv_options& o) { o.overwrite_bytes = 7; },
         [](int) { return false; }},
        {"writes 7 bytes, 6 allowed", writes_7, [](plv_options& o) { o.overwrite_bytes = 6; },
         [](int) { return true; }},
        {"writes 7 bytes, 4 or to 8 pixels allowed, the further", writes_7,
         [](plv_options& o) {
             o.overwrite_bytes = 4;
             o.overwrite_multiple = 8;
         },
         [](int w) { return up_to(w, 8) - w < 7; }},
        {"writes upwards to 16 pixels, allowed", writes_to_16_upwards,
         [](plv_options& o) { o.overwrite_multiple = 16; }, [](int) { return false; }},
        {"reads to 16 pixels, allowed", reads_to_16,
         [](plv_options& o) { o.overread_multiple = 16; }, [](int) { return false; }},
        {"reads to 16 pixels, unstated", reads_to_16, [](plv_options&) {},
         [](int w) { return w % 16 != 0; }},
        {"reads to 16 pixels, writes allowed instead", reads_to_16,
         [](plv_options& o) { o.overwrite_multiple = 16; }, [](int w) { return w % 16 != 0; }},
        {"reads a byte past 16 pixels", reads_past_16,
         [](plv_options& o) { o.overread_multiple = 16; }, [](int) { return true; }},
        {"reads a byte past 16 pixels, 8 bytes allowed", reads_past_16,
         [](plv_options& o) { o.overread_bytes = 8; }, [](int w) { return up_to(w, 16) - w > 7; }},
    };
    for (const int guard_pages : {1, 0})
        for (const auto& k : cases) {
            // Without guard pages a read is not seen.
            if (!guard_pages && k.routine != writes_to_16 && k.routine != writes_past_16 &&
                k.routine != writes_7)
                continue;
            SCOPED_TRACE(std::string(k.what) + (guard_pages ? "" : ", without guard pages"));
            plv_options o = options_at(8);
            o.layouts = every_check_layout;
            o.guard_pages = guard_pages;
            k.state(o);
            plv_check* c = plv_check_new(nullptr, nullptr, &o);
            const int status = plv_check_run(c, k.routine, nullptr, nullptr);
            expect_found_exactly(c, status,
                                 [&](const plv_record& r) { return k.breaks(width_of(r)); });
            plv_check_free(c);
        }
}

// A row's run-on in each layout, found as an overrun (or a fault at the
// guard page past the allowance), with how far past the row it reached.
TEST(Allowances, ABytePastOneIsFoundWhereItLies)
{
    plv_options o = options_at(8);
    o.layouts = every_check_layout;
    o.overwrite_multiple = 16;
    o.left_high = o.right_high = 0;  // 640 pixels: the allowance is 0
    plv_check* c = plv_check_new(nullptr, nullptr, &o);
    EXPECT_EQ(plv_check_run(c, writes_past_16, nullptr, nullptr), PLV_STATUS_FINDINGS);
    const std::string report = report_of(c);
    EXPECT_NE(report.find("1 byte past"), std::string::npos) << report;
    plv_check_free(c);
}

TEST(Allowances, ThePlanesRunOnInTheirOwnUnits)
{
    // An I420 copy that runs each plane's rows on to a multiple of 16 of
    // its samples: a chroma row of 313 samples to 320, not 626's to 640.
    auto copy_to_16 = [](const plv_source_view* s, plv_view* t, void*) {
        for (int i = 0; i < t->plane_count; ++i) {
            const plv_plane& to = t->planes[i];
            const plv_source_plane& from = s->planes[i];
            for (int y = 0; y < to.height; ++y) {
                std::memcpy(to.pixels + y * to.stride, from.pixels + y * from.stride,
                            std::size_t(to.width));
                std::memset(to.pixels + y * to.stride + to.width, 0x33,
                            std::size_t(up_to(to.width, 16) - to.width));
            }
        }
    };
    for (const int multiple : {16, 8}) {
        SCOPED_TRACE(multiple);
        plv_options o = options_at(8);
        o.source_format = o.target_format = PLV_PICTURE_I420;
        o.left_high = o.right_high = 3;
        o.layouts = every_check_layout;
        o.overwrite_multiple = multiple;
        plv_check* c = plv_check_new(nullptr, nullptr, &o);
        const int status = plv_check_run(c, copy_to_16, nullptr, nullptr);
        expect_found_exactly(c, status, [&](const plv_record& r) {
            const int w = width_of(r), chroma = (w + 1) / 2;
            return up_to(w, 16) != up_to(w, multiple) ||
                   up_to(chroma, 16) != up_to(chroma, multiple);
        });
        plv_check_free(c);
    }
}

TEST(Allowances, AreStatedInTheCheckedWords)
{
    plv_options o = options_at(8);
    o.overwrite_bytes = 4;
    o.overwrite_multiple = 16;
    o.overread_bytes = 64;
    plv_check* c = plv_check_new(nullptr, nullptr, &o);
    ASSERT_EQ(plv_check_run(c, copy, nullptr, nullptr), PLV_STATUS_PASS) << plv_check_error(c);
    const std::string checked = plv_check_result(c)->checked;
    EXPECT_NE(checked.find("; writes allowed past each target row's end: 4 bytes, or as far as a "
                           "multiple of 16 pixels; reads allowed past each source row's end, the "
                           "last's included: 64 bytes;"),
              std::string::npos)
        << checked;
    plv_check_free(c);
}

TEST(Allowances, OnesThePaddingCannotHoldAreRefused)
{
    const struct {
        std::function<void(plv_options&)> state;
        const char* error;  // "": taken
    } cases[] = {
        {[](plv_options& o) { o.overwrite_bytes = 64; }, ""},
        {[](plv_options& o) { o.overwrite_bytes = 65; },
         "an allowance past a row's end of up to 65 bytes is more than the padding (64)"},
        {[](plv_options& o) { o.overread_bytes = 65; }, "is more than the padding (64)"},
        {[](plv_options& o) {
             o.padding = 8;
             o.overwrite_multiple = 16;  // widths 626-640: up to 14 bytes
         },
         "of up to 14 bytes is more than the padding (8)"},
        {[](plv_options& o) {
             o.padding = 14;
             o.overwrite_multiple = 16;
         },
         ""},
        {[](plv_options& o) { o.overwrite_bytes = -1; }, "overwrite_bytes and overread_bytes"},
        {[](plv_options& o) { o.overread_multiple = 4097; }, "overread_multiple 0 to 4096"},
    };
    for (const auto& k : cases) {
        plv_options o = options_at(8);
        k.state(o);
        plv_check* c = plv_check_new(nullptr, nullptr, &o);
        const int status = plv_check_run(c, copy, nullptr, nullptr);
        if (!*k.error) {
            EXPECT_EQ(status, PLV_STATUS_PASS) << plv_check_error(c);
        } else {
            EXPECT_EQ(status, PLV_STATUS_TROUBLE);
            EXPECT_NE(std::string(plv_check_error(c)).find(k.error), std::string::npos)
                << plv_check_error(c);
        }
        plv_check_free(c);
    }
}

}  // namespace
