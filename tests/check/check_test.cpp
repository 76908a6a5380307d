// libplorvane's in-process check, through its C interface: a table of faulty
// routines, each with the finding it must get; a fault that only the address
// alignment shows, which the file route passes; the right routine at several
// bits per pixel; and bad input, on which nothing is called.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "check_support.h"
#include "on_this_system.h"
#include "plorvane/check.h"
#include "plorvane/check.hpp"

namespace {

// Copies 16 bytes at a time, and leaves the width % 16 pixels of the tail.
void tail_left(const plv_source_view* s, plv_view* t, void*)
{
    const int whole = s->width - s->width % 16;
    for (int y = 0; y < s->height; ++y)
        std::memcpy(t->pixels + y * t->stride, s->pixels + y * s->stride, std::size_t(whole));
}

// Right at an even address; at an odd one each row comes one pixel early.
void shift_at_odd_addresses(const plv_source_view* s, plv_view* t, void*)
{
    const bool odd = reinterpret_cast<std::uintptr_t>(s->pixels) % 2 == 1;
    for (int y = 0; y < s->height; ++y) {
        const std::uint8_t* in = s->pixels + y * s->stride;
        std::uint8_t* out = t->pixels + y * t->stride;
        for (int x = 0; x < s->width; ++x)
            out[x] = odd && x + 1 < s->width ? in[x + 1] : in[x];
    }
}

template <int past>
void reads_past_each_row(const plv_source_view* s, plv_view* t, void*)
{
    for (int y = 0; y < s->height; ++y) {
        const std::uint8_t* in = s->pixels + y * s->stride;
        volatile std::uint8_t sink = 0;
        for (int x = 0; x < s->width + past; ++x)
            sink = std::uint8_t(sink + in[x]);
        std::memcpy(t->pixels + y * t->stride, in, std::size_t(s->width));
    }
}

// Reads its source as if packed: the width as its stride.
void width_as_stride(const plv_source_view* s, plv_view* t, void*)
{
    for (int y = 0; y < s->height; ++y)
        std::memcpy(t->pixels + y * t->stride, s->pixels + y * s->width, std::size_t(s->width));
}

void writes_before_the_first_pixel(const plv_source_view* s, plv_view* t, void* c)
{
    copy(s, t, c);
    t->pixels[-1] = 0;
}

// On the first crop alone, at x 0, where the byte before the target's first
// pixel is its guard page.
void writes_its_guard_on_0_0(const plv_source_view* s, plv_view* t, void* c)
{
    copy(s, t, c);
    if (s->x == 0 && s->width == 640)
        t->pixels[-1] = 0;
}

void writes_into_the_padding(const plv_source_view* s, plv_view* t, void* c)
{
    copy(s, t, c);
    for (int y = 0; y + 1 < s->height; ++y)
        std::memset(t->pixels + y * t->stride + s->width, 0, 4);
}

void last_row_never_written(const plv_source_view* s, plv_view* t, void*)
{
    for (int y = 0; y + 1 < s->height; ++y)
        std::memcpy(t->pixels + y * t->stride, s->pixels + y * s->stride, std::size_t(s->width));
}

void writes_into_its_source(const plv_source_view* s, plv_view* t, void* c)
{
    copy(s, t, c);
    const_cast<unsigned char*>(s->pixels)[0] ^= 1;  // the source is const only in its type
}

void expand_to_32(const plv_source_view* s, plv_view* t, std::ptrdiff_t stride)
{
    for (int y = 0; y < s->height; ++y)
        for (int x = 0; x < s->width; ++x) {
            const std::uint32_t v = s->pixels[y * s->stride + x];
            std::memcpy(t->pixels + y * stride + 4 * x, &v, 4);
        }
}

void expand(const plv_source_view* s, plv_view* t, void*) { expand_to_32(s, t, t->stride); }
void expand_with_a_packed_stride(const plv_source_view* s, plv_view* t, void*)
{
    expand_to_32(s, t, std::ptrdiff_t(s->width) * 4);
}

struct faulty {
    const char* what;
    plv_routine* routine;
    plv_routine* reference;
    int target_bits;
    // The crop (m, k) looked at, and what its record must say.
    int m, k;
    int result;
    int cause;         // or -1 when none is looked at
    int layout;        // or 0 when either
    std::string line;  // what the text's line for the crop must hold
    std::string rule;  // the set's rule, or "" when not looked at
};

TEST(Check, EachFaultyRoutineGetsItsFinding)
{
    const faulty cases[] = {
        {.what = "the tail of width % 16 left as it was",
         .routine = tail_left,
         .reference = nullptr,
         .target_bits = 8,
         .m = 0,
         .k = 1,
         .result = PLV_OUTCOME_DIFFERS,
         .cause = PLV_CAUSE_NOT_WRITTEN,
         .layout = 0,
         .line = "5895 pixels differ, first at (624, 5)",
         .rule = "width % 16 != 0; 63 differ, 1 same"},
        {.what = "a shift at odd addresses",
         .routine = shift_at_odd_addresses,
         .reference = nullptr,
         .target_bits = 8,
         .m = 1,
         .k = 0,
         .result = PLV_OUTCOME_DIFFERS,
         .cause = PLV_CAUSE_SHIFT,
         .layout = PLV_ALIGNED,
         .line = "pixels differ",
         .rule = "x % 2 == 1; 48 differ, 16 same"},
        {.what = "the width as the source's stride",
         .routine = width_as_stride,
         .reference = nullptr,
         .target_bits = 8,
         .m = 0,
         .k = 0,
         .result = PLV_OUTCOME_DIFFERS,
         .cause = PLV_CAUSE_STRIDE,
         .layout = 0,
         .line = "of them hold the values of the padding's poison: the routine read past its row",
         .rule = "all 64 differ"},
        {.what = "a read 1 byte past each row",
         .routine = reads_past_each_row<1>,
         .reference = nullptr,
         .target_bits = 8,
         .m = 0,
         .k = 0,
         .result = PLV_OUTCOME_FAULT,
         .cause = -1,
         .layout = PLV_END,
         .line = "fault: reading the source 1 byte past its end",
         .rule = "all 64 fault"},
        {.what = "reads 15 bytes past each row",
         .routine = reads_past_each_row<15>,
         .reference = nullptr,
         .target_bits = 8,
         .m = 3,
         .k = 2,
         .result = PLV_OUTCOME_FAULT,
         .cause = -1,
         .layout = PLV_END,
         .line = "fault: reading the source 1 byte past its end",
         .rule = "all 64 fault"},
        {.what = "a write of 1 byte before the first pixel",
         .routine = writes_before_the_first_pixel,
         .reference = nullptr,
         .target_bits = 8,
         .m = 0,
         .k = 0,
         .result = PLV_OUTCOME_FAULT,
         .cause = -1,
         .layout = PLV_ALIGNED,
         .line = "fault: writing the target 1 byte before its start",
         .rule = ""},
        {.what = "a write of 1 byte before the first pixel, at an address of 3 mod 64",
         .routine = writes_before_the_first_pixel,
         .reference = nullptr,
         .target_bits = 8,
         .m = 3,
         .k = 0,
         .result = PLV_OUTCOME_OVERRUN,
         .cause = -1,
         .layout = PLV_ALIGNED,
         .line = "overrun: poison changed before the first row, up to 1 byte from the pixels",
         .rule = ""},
        {.what = "writes into the padding",
         .routine = writes_into_the_padding,
         .reference = nullptr,
         .target_bits = 8,
         .m = 2,
         .k = 3,
         .result = PLV_OUTCOME_OVERRUN,
         .cause = -1,
         .layout = 0,
         .line = "overrun: poison changed after rows 0-391, up to 4 bytes from the pixels",
         .rule = "all 64 overrun"},
        {.what = "the last row never written",
         .routine = last_row_never_written,
         .reference = nullptr,
         .target_bits = 8,
         .m = 4,
         .k = 4,
         .result = PLV_OUTCOME_DIFFERS,
         .cause = PLV_CAUSE_NOT_WRITTEN,
         .layout = 0,
         .line = "all in columns 4-635, rows 397-397",
         .rule = "all 64 differ"},
        {.what = "a routine that writes into its source",
         .routine = writes_into_its_source,
         .reference = nullptr,
         .target_bits = 8,
         .m = 5,
         .k = 5,
         .result = PLV_OUTCOME_SOURCE_CHANGED,
         .cause = -1,
         .layout = 0,
         .line = "source changed: the routine wrote into its source",
         .rule = "all 64 source changed"},
        {.what = "8 to 32 bits per pixel with a packed target stride",
         .routine = expand_with_a_packed_stride,
         .reference = expand,
         .target_bits = 32,
         .m = 1,
         .k = 1,
         .result = PLV_OUTCOME_OVERRUN,
         .cause = -1,
         .layout = 0,
         .line = "overrun: poison changed after rows 0-",
         .rule = ""},
    };
    for (const faulty& c : cases) {
        SCOPED_TRACE(c.what);
        plv_options options = options_at(c.target_bits);
        plv_check* check = plv_check_new(nullptr, nullptr, &options);
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(plv_check_run(check, c.routine, c.reference, nullptr), PLV_STATUS_FINDINGS)
            << plv_check_error(check);
        const plv_result* result = plv_check_result(check);
        ASSERT_NE(result, nullptr);
        const plv_record* r = record_of(result, c.m, c.k);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->result, c.result);
        if (c.cause >= 0) {
            EXPECT_TRUE(r->has_cause);
            EXPECT_EQ(r->cause.kind, c.cause);
        }
        if (c.cause == PLV_CAUSE_STRIDE) {
            EXPECT_EQ(r->cause.pitch, 640 - c.m - c.k);
            EXPECT_EQ(r->cause.right_pitch, 704);  // the row and its padding, to 64 bytes
        }
        if (c.layout) {
            EXPECT_EQ(r->layout, c.layout);
        }
        char* text = plv_check_report(check, PLV_FORMAT_TEXT);
        ASSERT_NE(text, nullptr);
        const std::string report = text;
        std::free(text);
        const std::string name = "tst_" + std::to_string(c.m) + "_" + std::to_string(c.k) + " ";
        const std::string lines = "\n" + report;
        const std::size_t at = lines.find("\n" + name);
        const std::string line =
            at == std::string::npos ? "" : lines.substr(at + 1, lines.find('\n', at + 1) - at);
        EXPECT_NE(line.find(c.line), std::string::npos) << report.substr(0, 2000);
        if (!c.rule.empty()) {
            EXPECT_NE(report.find("\nrule: " + c.rule + "\n"), std::string::npos) << report;
        }
        plv_check_free(check);
    }
}

// A fault that follows the address alignment: every crop of the file route
// (a buffer of its own, as malloc aligns it) passes; in place, the odd ones
// fail.
TEST(Check, AnAddressFaultPassesTheFileRouteAndIsCaughtHere)
{
    const int w = 640 - 3, h = 393;  // crop 3, 0 of the sample
    std::vector<std::uint8_t> in(std::size_t(w) * h), out(in.size()), want(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = std::uint8_t(i * 7 + i / 637);
    plv_source_view s = source_view(in.data(), w, w, h, 8, 3, 5);
    plv_view t = target_view(out.data(), w, w, h, 8, 3, 5);
    shift_at_odd_addresses(&s, &t, nullptr);
    EXPECT_TRUE(out == in) << "a malloc'd buffer is even: the file route passes";

    plv_check* check = plv_check_new(nullptr, nullptr, nullptr);
    EXPECT_EQ(plv_check_run(check, shift_at_odd_addresses, nullptr, nullptr), PLV_STATUS_FINDINGS);
    EXPECT_EQ(record_of(plv_check_result(check), 3, 0)->result, PLV_OUTCOME_DIFFERS);
    EXPECT_EQ(record_of(plv_check_result(check), 2, 0)->result, PLV_OUTCOME_SAME);
    plv_check_free(check);
}

TEST(Check, TheRightRoutinePassesAtEveryDepth)
{
    for (const int bits : {1, 4, 8, 32}) {
        SCOPED_TRACE(bits);
        const packed_picture picture =
            packed(200, 20, bits, [](std::size_t i, std::size_t row) { return i * 37 + row; });
        const plv_options options = options_at(bits);
        plv_check* check = plv_check_new(&picture.view, nullptr, &options);
        EXPECT_EQ(plv_check_run(check, copy, nullptr, nullptr), PLV_STATUS_PASS)
            << plv_check_error(check);
        EXPECT_EQ(plv_check_result(check)->totals.same, 64);
        plv_check_free(check);
    }
}

int calls = 0;
void counted(const plv_source_view* s, plv_view* t, void* c)
{
    ++calls;
    copy(s, t, c);
}

// Bad input is trouble with its reason, and nothing is called.
TEST(Check, BadInputIsTroubleAndNothingIsCalled)
{
    std::vector<std::uint8_t> small(10 * 10);
    const plv_source_view tiny = source_view(small.data(), 10, 10, 10, 8);
    const plv_source_view odd = source_view(small.data(), 10, 10, 10, 12);
    const struct {
        const char* what;
        const plv_source_view* picture;
        void (*change)(plv_options&);
        plv_routine* routine;
        plv_routine* reference;
        std::string reason;
    } cases[] = {
        {"m's range backwards", nullptr, [](plv_options& o) { o.left_low = 5, o.left_high = 2; },
         counted, nullptr, "the ranges of m and k"},
        {"a negative padding", nullptr, [](plv_options& o) { o.padding = -1; }, counted, nullptr,
         "padding"},
        {"no layout", nullptr, [](plv_options& o) { o.layouts = 0; }, counted, nullptr, "layouts"},
        {"bits per pixel not in the list", nullptr,
         [](plv_options& o) { o.target_bits_per_pixel = 3; }, counted, nullptr, "bits per pixel"},
        {"a picture's bits per pixel not in the list", &odd, [](plv_options&) {}, counted, nullptr,
         "bits per pixel"},
        {"a picture too small for the ranges", &tiny, [](plv_options&) {}, counted, nullptr,
         "too small"},
        {"no routine", nullptr, [](plv_options&) {}, nullptr, nullptr, "no routine"},
        {"no reference where the depth changes", nullptr,
         [](plv_options& o) { o.target_bits_per_pixel = 32; }, counted, nullptr,
         "no reference routine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plv_options options;
        plv_default_options(&options);
        c.change(options);
        plv_check* check = plv_check_new(c.picture, nullptr, &options);
        calls = 0;
        EXPECT_EQ(plv_check_run(check, c.routine, c.reference, nullptr), PLV_STATUS_TROUBLE);
        EXPECT_NE(std::string(plv_check_error(check)).find(c.reason), std::string::npos)
            << plv_check_error(check);
        EXPECT_EQ(calls, 0);
        plv_check_free(check);
    }
}

// Bad pictures are refused before a byte of them is read (the buffer ends at
// an inaccessible page), and bad options too: the run is trouble with its
// reason, and nothing is called.
TEST(Check, ABadPictureOrOptionIsRefusedBeforeAByteIsRead)
{
    page_end_bytes given(50 * 20);  // a 50 x 20 picture's pixels, with a stride of 50
    const struct {
        const char* what;
        plv_source_view picture;
        void (*change)(plv_options&);
        std::string reason;
    } cases[] = {
        {"no pixels", source_view(nullptr, 50, 50, 20, 8), nullptr, "no pixels"},
        {"no width", source_view(given.bytes, 50, 0, 20, 8), nullptr, "width and height"},
        {"a negative height", source_view(given.bytes, 50, 50, -1, 8), nullptr, "width and height"},
        {"a stride smaller than a row", source_view(given.bytes, 49, 50, 20, 8), nullptr,
         "stride (49) is smaller than a row's bytes (50)"},
        {"a negative stride smaller than a row", source_view(given.bytes + 49 * 19, -49, 50, 20, 8),
         nullptr, "stride (-49)"},
        {"rows of 32-bit pixels wider than the stride", source_view(given.bytes, 50, 50, 20, 32),
         nullptr, "smaller than a row's bytes (200)"},
        {"buffers larger than memory",
         source_view(given.bytes, std::ptrdiff_t(1) << 40, 1 << 30, 1 << 30, 128), nullptr,
         "too large"},
        {"an unknown layout bit", source_view(given.bytes, 50, 50, 20, 8),
         [](plv_options& o) { o.layouts = PLV_LAYOUT_ALIGNED | 64; }, "no other bit"},
        {"guard pages of 2", source_view(given.bytes, 50, 50, 20, 8),
         [](plv_options& o) { o.guard_pages = 2; }, "guard_pages"},
        {"a padding past its bound", source_view(given.bytes, 50, 50, 20, 8),
         [](plv_options& o) { o.padding = (1 << 20) + 1; }, "padding"},
        {"options of no size", source_view(given.bytes, 50, 50, 20, 8),
         [](plv_options& o) { o.size = 0; }, "size (0)"},
        {"options larger than any", source_view(given.bytes, 50, 50, 20, 8),
         [](plv_options& o) { o.size = sizeof o + 8; }, "plv_default_options"},
        {"no name", source_view(given.bytes, 50, 50, 20, 8), [](plv_options& o) { o.name = ""; },
         "needs a name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plv_options options;
        plv_default_options(&options);
        if (c.change)
            c.change(options);
        plv_check* check = plv_check_new(&c.picture, nullptr, &options);
        ASSERT_NE(check, nullptr);
        calls = 0;
        EXPECT_EQ(plv_check_run(check, counted, nullptr, nullptr), PLV_STATUS_TROUBLE);
        EXPECT_NE(std::string(plv_check_error(check)).find(c.reason), std::string::npos)
            << plv_check_error(check);
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(plv_check_result(check), nullptr);
        plv_check_free(check);
    }
    // The same buffer read the right way up and bottom-up: both pass.
    for (const plv_source_view& picture : {source_view(given.bytes, 50, 50, 20, 8),
                                           source_view(given.bytes + 50 * 19, -50, 50, 20, 8)}) {
        plv_check* check = plv_check_new(&picture, nullptr, nullptr);
        EXPECT_EQ(plv_check_run(check, copy, nullptr, nullptr), PLV_STATUS_PASS)
            << plv_check_error(check);
        plv_check_free(check);
    }
}

// Every function takes a NULL check, an unknown format or a NULL stream, and
// a stream's error is an error.
TEST(Check, NullsUnknownFormatsAndStreamErrorsAreRefused)
{
    plv_default_options(nullptr);
    EXPECT_EQ(plv_check_run(nullptr, copy, nullptr, nullptr), PLV_STATUS_TROUBLE);
    EXPECT_STREQ(plv_check_error(nullptr), "no check");
    EXPECT_EQ(plv_check_result(nullptr), nullptr);
    EXPECT_EQ(plv_check_report(nullptr, PLV_FORMAT_TEXT), nullptr);
    EXPECT_EQ(plv_check_write(nullptr, stdout, PLV_FORMAT_TEXT), -1);
    plv_check_free(nullptr);
    plv_check_stop("outside a run: nothing");

    plv_check* check = plv_check_new(nullptr, nullptr, nullptr);
    EXPECT_EQ(plv_check_report(check, PLV_FORMAT_TEXT), nullptr) << "no run yet";
    ASSERT_EQ(plv_check_run(check, copy, nullptr, nullptr), PLV_STATUS_PASS);
    EXPECT_EQ(plv_check_write(check, nullptr, PLV_FORMAT_TEXT), -1);
    for (const int format : {-1, 3, 7}) {
        EXPECT_EQ(plv_check_report(check, format), nullptr) << format;
        EXPECT_EQ(plv_check_write(check, stdout, format), -1) << format;
    }
    // A stream open for reading only: its writes fail.
    const std::string name = testing::TempDir() + "plv_read_only";
    std::FILE* made = std::fopen(name.c_str(), "w");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    std::FILE* read_only = std::fopen(name.c_str(), "r");
    ASSERT_NE(read_only, nullptr);
    EXPECT_EQ(plv_check_write(check, read_only, PLV_FORMAT_TEXT), -1);
    std::fclose(read_only);
    std::remove(name.c_str());
    plv_check_free(check);
}

// A reference that touches its own target's guard page, which the watch
// steps over and no poison shows, is trouble all the same, on its crop.
TEST(Check, AReferenceTouchingItsTargetsGuardIsTrouble)
{
    plv_check* check = plv_check_new(nullptr, nullptr, nullptr);
    EXPECT_EQ(plv_check_run(check, copy, writes_its_guard_on_0_0, nullptr), PLV_STATUS_TROUBLE);
    EXPECT_STREQ(plv_check_error(check),
                 "the reference routine touched memory outside the crop on the crop 0,5 "
                 "(640x393)");
    plv_check_free(check);
}

// After trouble the result is gone and the report says why, in each format;
// a run drops the result of the one before.
TEST(Check, TroubleIsReportedNeverStale)
{
    plv_options options;
    plv_default_options(&options);
    plv_check* check = plv_check_new(nullptr, nullptr, &options);
    ASSERT_EQ(plv_check_run(check, copy, nullptr, nullptr), PLV_STATUS_PASS);
    ASSERT_NE(plv_check_result(check), nullptr);
    // A reference that touches its own guard page: trouble, and no stale result.
    EXPECT_EQ(plv_check_run(check, copy, writes_before_the_first_pixel, nullptr),
              PLV_STATUS_TROUBLE);
    EXPECT_EQ(plv_check_result(check), nullptr);
    const std::string reason = plv_check_error(check);
    EXPECT_NE(reason.find("the reference routine touched memory outside the crop"),
              std::string::npos);
    char* text = plv_check_report(check, PLV_FORMAT_TEXT);
    char* json = plv_check_report(check, PLV_FORMAT_JSON);
    char* junit = plv_check_report(check, PLV_FORMAT_JUNIT);
    EXPECT_EQ(std::string(text), "trouble: " + reason + "\n");
    EXPECT_NE(std::string(json).find("\"result\":\"trouble\",\"reason\":\"" + reason + "\""),
              std::string::npos);
    EXPECT_NE(std::string(junit).find("<error message=\"trouble\">" + reason + "</error>"),
              std::string::npos);
    std::free(text);
    std::free(json);
    std::free(junit);
    // A reference that writes into its padding is trouble too.
    EXPECT_EQ(plv_check_run(check, copy, writes_into_the_padding, nullptr), PLV_STATUS_TROUBLE);
    plv_check_free(check);
}

// Bytes of sub-byte pictures: every pixel value in every byte position.
std::size_t sub_byte_texture(std::size_t i, std::size_t row) { return i * 151 + row * 7; }

// At 1, 2 and 4 bits a pixel, a fault in any pixel of a row's last byte is
// found, with the pixel and its two values: every pixel of every row is
// compared, not only the last.
struct flip {
    int from_end;  // the pixel flipped: width - 1 - from_end
};
void flips_a_pixel_of_the_last_byte(const plv_source_view* s, plv_view* t, void* c)
{
    copy(s, t, nullptr);
    const int bits = s->bits_per_pixel, i = s->width - 1 - static_cast<flip*>(c)->from_end;
    const int at = t->bit_offset + i * bits;
    if (i < 0 || at / 8 != (t->bit_offset + s->width * bits - 1) / 8)
        return;  // not in the last byte
    for (int y = 0; y < s->height; ++y)
        t->pixels[y * t->stride + at / 8] ^= std::uint8_t(((1 << bits) - 1) << (8 - bits - at % 8));
}

TEST(Check, EveryPixelOfASubByteRowIsCompared)
{
    for (const int bits : {1, 2, 4}) {
        const int h = 12;  // a width of 203 - m - k: every count of pixels in the last byte
        const packed_picture picture = packed(203, h, bits, sub_byte_texture);
        const std::vector<std::uint8_t>& pixels = picture.pixels;
        const std::size_t stride = picture.stride;
        for (const int layout : {PLV_LAYOUT_ALIGNED, PLV_LAYOUT_END})
            for (flip f{0}; f.from_end < 8 / bits; ++f.from_end) {
                SCOPED_TRACE(std::to_string(bits) + " bits, pixel " + std::to_string(f.from_end) +
                             " from the end, layout " + std::to_string(layout));
                plv_options options = options_at(bits);
                options.top = options.bottom = 1;
                options.layouts = layout;
                plv_check* check = plv_check_new(&picture.view, nullptr, &options);
                plv_check_run(check, flips_a_pixel_of_the_last_byte, nullptr, &f);
                const plv_result* result = plv_check_result(check);
                ASSERT_NE(result, nullptr);
                for (std::size_t n = 0; n < result->record_count; ++n) {
                    const plv_record& r = result->records[n];
                    // The crop's first pixel at its source's bit in the aligned layout.
                    const int offset = layout == PLV_LAYOUT_ALIGNED ? r.m * bits % 8 : 0;
                    const int cw = int(r.compared.width), i = cw - 1 - f.from_end;
                    const bool in_last_byte =
                        i >= 0 && (offset + i * bits) / 8 == (offset + cw * bits - 1) / 8;
                    ASSERT_EQ(r.result, in_last_byte ? PLV_OUTCOME_DIFFERS : PLV_OUTCOME_SAME)
                        << r.m << "," << r.k;
                    if (!in_last_byte)
                        continue;
                    EXPECT_EQ(r.pixels, h - 2);
                    EXPECT_EQ(r.first_x, r.m + i);
                    // The values are the pixel's own, the actual one flipped.
                    const std::size_t at = std::size_t(r.m + i) * bits;
                    const int want =
                        pixels[stride + at / 8] >> (8 - bits - int(at % 8)) & ((1 << bits) - 1);
                    EXPECT_EQ(r.expected_value, want);
                    EXPECT_EQ(r.actual_value, want ^ ((1 << bits) - 1));
                }
                plv_check_free(check);
            }
    }
}

// A sub-byte routine that never writes its rows' last byte: the pixels still
// hold the target's poison, wherever in the row they lie.
void last_byte_unwritten(const plv_source_view* s, plv_view* t, void*)
{
    for (int y = 0; y < s->height; ++y)
        std::memcpy(t->pixels + y * t->stride, s->pixels + y * s->stride, row_bytes(s) - 1);
}

TEST(Check, SubBytePixelsLeftUnwrittenAreToldSo)
{
    for (const int bits : {1, 2, 4}) {
        SCOPED_TRACE(bits);
        const packed_picture picture = packed(600, 12, bits, sub_byte_texture);
        const plv_options options = options_at(bits);
        plv_check* check = plv_check_new(&picture.view, nullptr, &options);
        EXPECT_EQ(plv_check_run(check, last_byte_unwritten, nullptr, nullptr), PLV_STATUS_FINDINGS);
        const plv_set& set = plv_check_result(check)->sets[0];
        EXPECT_EQ(set.causes[PLV_CAUSE_NOT_WRITTEN], set.counts.differ)
            << plv_check_report(check, PLV_FORMAT_TEXT);
        plv_check_free(check);
    }
}

// Where a crop's rows start in the aligned layout, at every depth: its first
// byte at (x * bits / 8) modulo 64.
int start_modulo_64[8];
void notes_its_address(const plv_source_view* s, plv_view* t, void* c)
{
    start_modulo_64[s->x] = int(reinterpret_cast<std::uintptr_t>(s->pixels) % 64);
    copy(s, t, c);
}

TEST(Check, TheAlignedLayoutKeepsTheAddressAtEveryDepth)
{
    for (const int bits : {1, 2, 4, 8, 16, 24, 32, 64, 128}) {
        SCOPED_TRACE(bits);
        const packed_picture picture =
            packed(40, 10, bits, [](std::size_t, std::size_t) { return 7; });
        plv_options options = options_at(bits);
        options.layouts = PLV_LAYOUT_ALIGNED;
        plv_check* check = plv_check_new(&picture.view, nullptr, &options);
        ASSERT_EQ(plv_check_run(check, notes_its_address, nullptr, nullptr), PLV_STATUS_PASS)
            << plv_check_error(check);
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(start_modulo_64[x], x * bits / 8 % 64) << "x = " << x;
        plv_check_free(check);
    }
}

// A write of one byte at each place of the padding after a row, the last
// byte before the next row included, is an overrun in the target and a
// change of the source.
struct padding_byte {
    int from_end;  // bytes after the row's last: 0, or counted back from the stride
    bool source;
};
void writes_a_padding_byte(const plv_source_view* s, plv_view* t, void* c)
{
    copy(s, t, nullptr);
    const auto* p = static_cast<const padding_byte*>(c);
    const std::size_t rb = row_bytes(s);
    const std::size_t at =
        p->from_end < 0 ? rb : std::size_t(t->stride) - 1 - std::size_t(p->from_end);
    unsigned char* row = p->source ? const_cast<unsigned char*>(s->pixels) : t->pixels;
    row[std::size_t(s->height / 2) * std::size_t(s->stride) + at] ^= 0xFF;
}

TEST(Check, EveryByteOfThePaddingIsWatched)
{
    for (const bool source : {false, true})
        for (const int from_end : {-1, 0, 1, 17}) {
            SCOPED_TRACE(std::string(source ? "source" : "target") + ", byte " +
                         std::to_string(from_end));
            plv_check* check = plv_check_new(nullptr, nullptr, nullptr);
            padding_byte p{from_end, source};
            EXPECT_EQ(plv_check_run(check, writes_a_padding_byte, nullptr, &p),
                      PLV_STATUS_FINDINGS);
            const plv_counts& n = plv_check_result(check)->totals;
            EXPECT_EQ(source ? n.source_changed : n.overrun, 64);
            plv_check_free(check);
        }
}

// Options of an older, smaller plv_options (as a program built before a
// field was added has them): the library reads only what their size covers.
TEST(Check, OptionsOfASmallerSizeStillWork)
{
    struct before_name {  // plv_options as it was without its last field
        std::size_t size;
        int left_low, left_high, right_low, right_high, top, bottom, target_bits_per_pixel, padding,
            guard_pages, layouts;
    } old{sizeof(before_name), 0, 3, 0, 1, 5, 2, 8, 64, 1, PLV_LAYOUT_ALIGNED};
    plv_check* check = plv_check_new(nullptr, nullptr, reinterpret_cast<plv_options*>(&old));
    ASSERT_EQ(plv_check_run(check, copy, nullptr, nullptr), PLV_STATUS_PASS)
        << plv_check_error(check);
    EXPECT_EQ(plv_check_result(check)->totals.same, 8);
    EXPECT_STREQ(plv_check_result(check)->sets[0].prefix, "tst");  // the default name
    plv_check_free(check);
}

// 32-bit pixels are told in hexadecimal at their width.
TEST(Check, WidePixelsAreToldInHexadecimal)
{
    plv_options options = options_at(32);
    plv_check* check = plv_check_new(nullptr, nullptr, &options);
    auto off_by_one = [](const plv_source_view* s, plv_view* t, void* c) {
        expand(s, t, c);
        t->pixels[0] ^= 1;
    };
    EXPECT_EQ(plv_check_run(check, off_by_one, expand, nullptr), PLV_STATUS_FINDINGS);
    char* text = plv_check_report(check, PLV_FORMAT_TEXT);
    const std::string line = std::string(text).substr(0, std::string(text).find('\n'));
    std::free(text);
    // "... at (0, 5): 0x00000039, not 0x00000038": eight digits each.
    const std::size_t at = line.find("1 pixel differs, at (0, 5): 0x");
    ASSERT_NE(at, std::string::npos) << line;
    const std::string values = line.substr(at + 28);
    ASSERT_EQ(values.size(), 10 + 6 + 10) << values;
    EXPECT_EQ(values.substr(10, 8), ", not 0x") << values;
    EXPECT_EQ(values.find_first_not_of("0123456789abcdefx, not"), std::string::npos) << values;
    plv_check_free(check);
}

// The source view carries the picture's palette: a copy of the one given to
// plv_check_new, the default picture's own, or NULL where there is none.
TEST(Check, TheSourceViewCarriesThePalette)
{
    struct seen {
        const unsigned char* given = nullptr;  // the caller's palette, or NULL
        int calls = 0, null = 0, as_given = 0, copied = 0, filled = 0;
    };
    auto look = [](const plv_source_view* s, plv_view* t, void* c) {
        auto* v = static_cast<seen*>(c);
        ++v->calls;
        v->null += s->palette == nullptr;
        if (s->palette && v->given) {
            v->as_given += std::memcmp(s->palette, v->given, 768) == 0;
            v->copied += s->palette != v->given;
        }
        if (s->palette)
            v->filled += std::count(s->palette, s->palette + 768, 0) < 768;
        copy(s, t, c);
    };
    const std::vector<std::uint8_t> pixels(64 * 20, 7);
    std::vector<unsigned char> palette(768);
    for (int i = 0; i < 768; ++i)
        palette[std::size_t(i)] = std::uint8_t(i * 5 + 1);
    const plv_source_view picture = source_view(pixels.data(), 64, 64, 20, 8);
    plv_options options = options_at(8);
    options.top = options.bottom = 0;
    for (const bool with_picture : {true, false})
        for (const bool with_palette : {true, false}) {
            SCOPED_TRACE(std::string(with_picture ? "a picture" : "the default picture") +
                         (with_palette ? " and a palette" : " and no palette"));
            seen v;
            v.given = with_palette ? palette.data() : nullptr;
            plv_check* check = plv_check_new(with_picture ? &picture : nullptr, v.given, &options);
            EXPECT_EQ(plv_check_run(check, look, nullptr, &v), PLV_STATUS_PASS)
                << plv_check_error(check);
            EXPECT_EQ(v.calls, 128);
            EXPECT_EQ(v.null, with_picture && !with_palette ? 128 : 0);
            EXPECT_EQ(v.as_given, with_palette ? 128 : 0);
            EXPECT_EQ(v.copied, with_palette ? 128 : 0);
            EXPECT_EQ(v.filled, with_picture && !with_palette ? 0 : 128);
            plv_check_free(check);
        }
}

// A remap to the target's own palette: each index to the target's index of
// the same colour. The target view carries a copy of the options' palette,
// the caller's buffer no longer read after plv_check_new; without one, NULL.
TEST(Check, TheTargetViewCarriesTheTargetPalette)
{
    std::vector<unsigned char> source(768), target(768);
    // Every entry its own colour; the target's entry j the source's 255 - j.
    auto colour = [](int entry, int c) {
        return std::uint8_t(c == 0 ? entry : c == 1 ? 255 - entry : entry * 7);
    };
    for (int i = 0; i < 768; ++i) {
        source[std::size_t(i)] = colour(i / 3, i % 3);
        target[std::size_t(i)] = colour(255 - i / 3, i % 3);
    }
    auto remap = [](const plv_source_view* s, plv_view* t, void*) {
        if (!t->palette || !s->palette)
            plv_check_fail("no palette to map to");
        for (int y = 0; y < s->height; ++y)
            for (int x = 0; x < s->width; ++x) {
                const unsigned char* colour = s->palette + 3 * s->pixels[y * s->stride + x];
                int j = 0;
                while (j < 255 && std::memcmp(t->palette + 3 * j, colour, 3) != 0)
                    ++j;
                t->pixels[y * t->stride + x] = (unsigned char)j;
            }
    };
    auto by_index = [](const plv_source_view* s, plv_view* t, void*) {
        for (int y = 0; y < s->height; ++y)
            for (int x = 0; x < s->width; ++x)
                t->pixels[y * t->stride + x] = (unsigned char)(255 - s->pixels[y * s->stride + x]);
    };
    plv_options options = options_at(8);
    options.target_palette = target.data();
    plv_check* check = plv_check_new(nullptr, source.data(), &options);
    std::fill(target.begin(), target.end(), 0);  // copied: the check keeps its own
    EXPECT_EQ(plv_check_run(check, remap, by_index, nullptr), PLV_STATUS_PASS)
        << report_of(check).substr(0, 2000);
    plv_check_free(check);
    plv_options without = options_at(8);
    check = plv_check_new(nullptr, source.data(), &without);
    EXPECT_EQ(plv_check_run(check, remap, by_index, nullptr), PLV_STATUS_FINDINGS);
    EXPECT_NE(report_of(check).find("the routine failed: no palette to map to"), std::string::npos);
    plv_check_free(check);
}

// A blitter whose fast path needs its destination aligned like its source,
// and whose other path loses each row's last pixel.
void blits_only_like_aligned(const plv_source_view* s, plv_view* t, void*)
{
    const bool alike = (reinterpret_cast<std::uintptr_t>(s->pixels) ^
                        reinterpret_cast<std::uintptr_t>(t->pixels)) %
                           16 ==
                       0;
    for (int y = 0; y < s->height; ++y)
        std::memcpy(t->pixels + y * t->stride, s->pixels + y * s->stride,
                    std::size_t(alike ? s->width : s->width - 1));
}

// With target_alignments, each crop runs with its target at every alignment
// of its own: a fault that needs the target aligned unlike the source is
// found, and the record says the target's alignment; by default the target
// follows the source, and the fault is never met.
TEST(Check, TheTargetAtEveryAlignmentOfItsOwn)
{
    plv_options options = options_at(8);
    options.layouts = PLV_LAYOUT_ALIGNED;
    plv_check* check = plv_check_new(nullptr, nullptr, &options);
    EXPECT_EQ(plv_check_run(check, blits_only_like_aligned, nullptr, nullptr), PLV_STATUS_PASS)
        << plv_check_error(check);
    plv_check_free(check);

    options.target_alignments = 16;
    int calls = 0;
    check = plv_check_new(nullptr, nullptr, &options);
    EXPECT_EQ(plv_check_run(
                  check,
                  [](const plv_source_view* s, plv_view* t, void* c) {
                      ++*static_cast<int*>(c);
                      blits_only_like_aligned(s, t, c);
                  },
                  nullptr, &calls),
              PLV_STATUS_FINDINGS);
    EXPECT_EQ(calls, 64 * 16);
    const plv_result* result = plv_check_result(check);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->totals.differ, 64);
    ASSERT_GE(result->detail_size, sizeof(plv_detail));
    for (std::size_t i = 0; i < result->record_count; ++i) {
        const plv_record& r = result->records[i];
        const plv_detail* d = PLV_DETAIL(result, i);
        // The first alignment unlike the source's, at x % 16: 0, or 1 at x = 0.
        EXPECT_EQ(d->target_alignment, r.m % 16 == 0 ? 1 : 0) << r.expected;
        EXPECT_EQ(d->target_alignments, 16);
    }
    EXPECT_NE(report_of(check).find("tst_0_0 (aligned layout, the target at 1 modulo 16): "),
              std::string::npos)
        << report_of(check);
    EXPECT_NE(report_of(check, PLV_FORMAT_JSON).find(R"("target":{"alignment":1,"of":16})"),
              std::string::npos);
    plv_check_free(check);

    options.target_alignments = 65;
    check = plv_check_new(nullptr, nullptr, &options);
    EXPECT_EQ(plv_check_run(check, copy, nullptr, nullptr), PLV_STATUS_TROUBLE);
    EXPECT_STREQ(plv_check_error(check), "target_alignments must be 1 to 64");
    plv_check_free(check);
}

// The default picture at the depth the options give: a copy passes at every
// depth; at 1 bit a routine that copies only whole bytes, or takes each row
// from the row below, is found in every crop (rows of the 8-bit texture's low
// bit would all be alike), and the view has the default palette of indices,
// none past 8 bits.
TEST(Check, TheDefaultPictureAtEveryDepth)
{
    auto whole_bytes = [](const plv_source_view* s, plv_view* t, void*) {
        for (int y = 0; y < s->height; ++y)
            std::memcpy(t->pixels + y * t->stride, s->pixels + y * s->stride,
                        std::size_t(s->width) * std::size_t(s->bits_per_pixel) / 8);
    };
    auto row_below = [](const plv_source_view* s, plv_view* t, void*) {
        const std::size_t bytes = (std::size_t(s->width) * std::size_t(s->bits_per_pixel) + 7) / 8;
        for (int y = 0; y < s->height; ++y)
            std::memcpy(t->pixels + y * t->stride,
                        s->pixels + (y + 1 < s->height ? y + 1 : y) * s->stride, bytes);
    };
    auto has_palette = [](const plv_source_view* s, plv_view* t, void* c) {
        *static_cast<int*>(c) += s->palette != nullptr;
        copy(s, t, c);
    };
    for (const int bits : {1, 2, 4, 8, 16, 24, 32, 64, 128}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        plv_options options = options_at(bits);
        options.source_bits_per_pixel = bits;
        options.layouts = PLV_LAYOUT_ALIGNED;
        plv_check* check = plv_check_new(nullptr, nullptr, &options);
        int palettes = 0;
        EXPECT_EQ(plv_check_run(check, has_palette, nullptr, &palettes), PLV_STATUS_PASS)
            << plv_check_error(check);
        EXPECT_EQ(palettes, bits <= 8 ? 64 : 0);
        if (bits == 1) {
            EXPECT_EQ(plv_check_run(check, whole_bytes, nullptr, nullptr), PLV_STATUS_FINDINGS);
        }
        if (bits == 1 || bits == 32) {
            EXPECT_EQ(plv_check_run(check, row_below, nullptr, nullptr), PLV_STATUS_FINDINGS);
            EXPECT_EQ(plv_check_result(check)->totals.differ, 64);
        }
        plv_check_free(check);
    }
}

// More rows than a block keeps guard pages open in one call: a read past
// every row of 1093 is still the guard touch at row 0, never a touch outside
// the buffers when the pages to open run out.
TEST(Check, AGuardTouchPastEveryRowOfATallPictureIsAGuardTouch)
{
    std::vector<unsigned char> pixels(16 * 1100, 9);
    const plv_source_view picture = source_view(pixels.data(), 16, 16, 1100, 8);
    plv_options options = options_at(8);
    options.layouts = PLV_LAYOUT_ROWS;
    options.left_high = options.right_high = 0;
    plv_check* check = plv_check_new(&picture, nullptr, &options);
    auto past_every_row = [](const plv_source_view* s, plv_view* t, void* c) {
        for (int y = 0; y < s->height; ++y) {
            volatile unsigned char past = s->pixels[y * s->stride + s->width];
            (void)past;
        }
        copy(s, t, c);
    };
    EXPECT_EQ(plv_check_run(check, past_every_row, nullptr, nullptr), PLV_STATUS_FINDINGS)
        << plv_check_error(check);
    const std::string text = report_of(check);
    EXPECT_EQ(text.rfind("tst_0_0 (rows layout): fault: reading the source 1 byte past the ends of "
                         "at least 1024 of 1093 rows (rows 0-1023), on the inaccessible pages "
                         "after them; the call was ended there, past the most guard pages one "
                         "call may open\n",
                         0),
              0u)
        << text;
    plv_check_free(check);
}

// Routines whose faults only some strides show.
void assumes_a_stride_of_16s(const plv_source_view* s, plv_view* t, void*)
{
    const std::ptrdiff_t stride = t->stride & ~std::ptrdiff_t(15);
    for (int y = 0; y < s->height; ++y)
        std::memcpy(t->pixels + y * stride, s->pixels + y * s->stride, std::size_t(s->width));
}

// The rows from the last up, each with one byte more (a 0), but the last.
void writes_a_byte_past_each_row_from_the_bottom(const plv_source_view* s, plv_view* t, void*)
{
    for (int y = s->height - 1; y >= 0; --y) {
        std::memcpy(t->pixels + y * t->stride, s->pixels + y * s->stride, std::size_t(s->width));
        if (y + 1 < s->height)
            t->pixels[y * t->stride + s->width] = 0;
    }
}

// Each layout gives the stride check.h says, and is a run of its own with its
// name in the records: a right copy passes in every one; a routine that
// takes the stride for a multiple of 16 is found in the tight and odd
// layouts alone (an overrun in the odd one, whose padding the rows 16s apart
// write into); a write past each row but the last is an overrun where the
// rows have padding, and in the tight layout, where each row starts where
// the last ended, a difference in the row it lands in.
TEST(Check, EachLayoutGivesItsStride)
{
    const struct {
        const char* what;
        plv_routine* routine;
        int layout;
        int result;  // of the crop m = 1, k = 0 (width 639)
        int differ;  // how many crops are not the same
    } cases[] = {
        {.what = "a copy, tight",
         .routine = copy,
         .layout = PLV_LAYOUT_TIGHT,
         .result = PLV_OUTCOME_SAME,
         .differ = 0},
        {.what = "a copy, odd",
         .routine = copy,
         .layout = PLV_LAYOUT_ODD,
         .result = PLV_OUTCOME_SAME,
         .differ = 0},
        {.what = "a stride of 16s, aligned",
         .routine = assumes_a_stride_of_16s,
         .layout = PLV_LAYOUT_ALIGNED,
         .result = PLV_OUTCOME_SAME,
         .differ = 0},
        {.what = "a stride of 16s, end",
         .routine = assumes_a_stride_of_16s,
         .layout = PLV_LAYOUT_END,
         .result = PLV_OUTCOME_SAME,
         .differ = 0},
        {.what = "a stride of 16s, tight",
         .routine = assumes_a_stride_of_16s,
         .layout = PLV_LAYOUT_TIGHT,
         .result = PLV_OUTCOME_DIFFERS,
         .differ = 63},  // all but the width of 640
        {.what = "a stride of 16s, odd",
         .routine = assumes_a_stride_of_16s,
         .layout = PLV_LAYOUT_ODD,
         .result = PLV_OUTCOME_OVERRUN,  // rows 16s apart write into the padding
         .differ = 64},
        {.what = "a byte past each row, aligned",
         .routine = writes_a_byte_past_each_row_from_the_bottom,
         .layout = PLV_LAYOUT_ALIGNED,
         .result = PLV_OUTCOME_OVERRUN,
         .differ = 64},
        {.what = "a byte past each row, odd",
         .routine = writes_a_byte_past_each_row_from_the_bottom,
         .layout = PLV_LAYOUT_ODD,
         .result = PLV_OUTCOME_OVERRUN,
         .differ = 64},
        {.what = "a byte past each row, tight",
         .routine = writes_a_byte_past_each_row_from_the_bottom,
         .layout = PLV_LAYOUT_TIGHT,
         .result = PLV_OUTCOME_DIFFERS,
         .differ = 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plv_options options = options_at(8);
        options.layouts = c.layout;
        plv_check* check = plv_check_new(nullptr, nullptr, &options);
        EXPECT_EQ(plv_check_run(check, c.routine, nullptr, nullptr), c.differ ? 1 : 0)
            << plv_check_error(check);
        const plv_result* result = plv_check_result(check);
        ASSERT_NE(result, nullptr) << plv_check_error(check);
        EXPECT_EQ(result->totals.compared - result->totals.same, c.differ);
        const plv_record* r = record_of(result, 1, 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->result, c.result);
        EXPECT_EQ(r->layout, c.layout);
        const char* name = c.layout == PLV_LAYOUT_TIGHT ? "tight"
                           : c.layout == PLV_LAYOUT_ODD ? "odd"
                           : c.layout == PLV_LAYOUT_END ? "end"
                                                        : "aligned";
        EXPECT_STREQ(r->actual, ("(" + std::string(name) + " layout)").c_str());
        if (c.differ) {
            EXPECT_NE(
                report_of(check, PLV_FORMAT_JSON).find("\"layout\":\"" + std::string(name) + "\""),
                std::string::npos);
        }
        plv_check_free(check);
    }
}

// The bottom-up layout: the view's pixels its first row, the highest in
// memory, and a negative stride. A copy that follows the stride passes; one
// that walks the wrong way (the stride's size, upwards) writes its second row
// on the guard page above the first; a byte
// written past each row but the first is an overrun after those rows.
TEST(Check, TheBottomUpLayoutHasANegativeStride)
{
    auto follows = [](const plv_source_view* s, plv_view* t, void* c) {
        *static_cast<int*>(c) += s->stride < 0 && t->stride < 0;
        copy(s, t, c);
    };
    // Its second row lands on the guard page above the first (it goes no
    // further: past the guard region lies memory no test may write).
    auto wrong_way = [](const plv_source_view* s, plv_view* t, void*) {
        const std::ptrdiff_t up = t->stride < 0 ? -t->stride : t->stride;
        for (int y = 0; y < 2; ++y)
            std::memcpy(t->pixels + y * up, s->pixels + y * s->stride, std::size_t(s->width));
    };
    auto past_each_but_the_first = [](const plv_source_view* s, plv_view* t, void*) {
        for (int y = s->height - 1; y >= 0; --y) {
            std::memcpy(t->pixels + y * t->stride, s->pixels + y * s->stride,
                        std::size_t(s->width));
            if (y > 0)
                t->pixels[y * t->stride + s->width] = 0;
        }
    };
    plv_options options = options_at(8);
    options.layouts = PLV_LAYOUT_BOTTOM_UP;
    plv_check* check = plv_check_new(nullptr, nullptr, &options);
    int negative = 0;
    EXPECT_EQ(plv_check_run(check, follows, nullptr, &negative), PLV_STATUS_PASS)
        << plv_check_error(check);
    EXPECT_EQ(negative, 64);
    EXPECT_EQ(plv_check_run(check, wrong_way, nullptr, nullptr), PLV_STATUS_FINDINGS);
    EXPECT_EQ(plv_check_result(check)->totals.fault, 64);
    // (how far past depends on where the copy's first store lands)
    const std::string wrong = report_of(check);
    const std::string first = wrong.substr(0, wrong.find('\n'));
    EXPECT_EQ(first.rfind("tst_0_0 (bottom-up layout): fault: writing the target ", 0), 0u)
        << first;
    EXPECT_NE(first.find(" bytes past its end, on an inaccessible page: one row before the first, "
                         "which is the highest in memory"),
              std::string::npos)
        << first;
    EXPECT_EQ(plv_check_run(check, past_each_but_the_first, nullptr, nullptr), PLV_STATUS_FINDINGS);
    EXPECT_NE(report_of(check).find("tst_0_0 (bottom-up layout): overrun: poison changed after "
                                    "rows 1-392, up to 1 byte from the pixels"),
              std::string::npos)
        << report_of(check).substr(0, 500);
    EXPECT_NE(report_of(check, PLV_FORMAT_JSON).find("\"layout\":\"bottom-up\""),
              std::string::npos);
    // A read of the row before the first: above it in memory.
    auto row_before = [](const plv_source_view* s, plv_view* t, void* c) {
        volatile unsigned char before = s->pixels[-s->stride];
        (void)before;
        copy(s, t, c);
    };
    EXPECT_EQ(plv_check_run(check, row_before, nullptr, nullptr), PLV_STATUS_FINDINGS);
    EXPECT_NE(report_of(check).find("tst_0_0 (bottom-up layout): fault: reading the source 65 "
                                    "bytes past its end, on an inaccessible page: one row before "
                                    "the first, which is the highest in memory"),
              std::string::npos)
        << report_of(check).substr(0, 500);
    plv_check_free(check);
}

// Reads 16 bytes at a time, the last of each row past its end: the pixels
// come out right.
// The same wide loads on the first row only, the rest copied byte by byte.
void reads_past_row_0(const plv_source_view* s, plv_view* t, void* c)
{
    copy(s, t, c);
    unsigned char chunk[16];
    for (int x = 0; x < s->width; x += 16) {
        std::memcpy(chunk, s->pixels + x, 16);
        asm volatile("" ::"r"(chunk) : "memory");  // each load made
    }
}

void reads_past_every_row(const plv_source_view* s, plv_view* t, void*)
{
    for (int y = 0; y < s->height; ++y) {
        unsigned char chunk[16];
        for (int x = 0; x < s->width; x += 16) {
            std::memcpy(chunk, s->pixels + y * s->stride + x, 16);  // a wide load
            std::memcpy(t->pixels + y * t->stride + x, chunk,
                        std::size_t(std::min(16, s->width - x)));
        }
    }
}

// The rows layout puts a guard page after every row: a read past any row's
// end is a fault, with the row; in the other layouts only the last row's is
// (end), or none (aligned, where padding follows every row). A right copy
// passes it.
TEST(Check, TheRowsLayoutGuardsEveryRow)
{
    const struct {
        const char* what;
        plv_routine* routine;
        int layout;
        int status;
        std::string line;  // of tst_1_0, width 639
    } cases[] = {
        {.what = "a copy", .routine = copy, .layout = PLV_LAYOUT_ROWS, .status = 0, .line = ""},
        {.what = "past every row, rows",
         .routine = reads_past_every_row,
         .layout = PLV_LAYOUT_ROWS,
         .status = 1,
         .line = "tst_1_0 (rows layout): fault: reading the source 1 byte past the end of every "
                 "row (393 of 393), on the inaccessible pages after them\n"},
        {.what = "past row 0 alone, rows",
         .routine = reads_past_row_0,
         .layout = PLV_LAYOUT_ROWS,
         .status = 1,
         .line = "tst_1_0 (rows layout): fault: reading the source 1 byte past row 0's end only, "
                 "on the inaccessible page after it\n"},
        {.what = "a write past each row but the last, from the bottom",
         .routine = writes_a_byte_past_each_row_from_the_bottom,
         .layout = PLV_LAYOUT_ROWS,
         .status = 1,
         .line = "tst_1_0 (rows layout): fault: writing the target 1 byte past the ends of 392 of "
                 "393 rows (rows 0-391), on the inaccessible pages after them\n"},
        {.what = "past every row, aligned",
         .routine = reads_past_every_row,
         .layout = PLV_LAYOUT_ALIGNED,
         .status = 0,
         .line = ""},
        {.what = "past every row, end",
         .routine = reads_past_every_row,
         .layout = PLV_LAYOUT_END,
         .status = 1,
         .line = "tst_1_0 (end layout): fault: reading the source 1 byte past"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plv_options options = options_at(8);
        options.layouts = c.layout;
        plv_check* check = plv_check_new(nullptr, nullptr, &options);
        EXPECT_EQ(plv_check_run(check, c.routine, nullptr, nullptr), c.status)
            << plv_check_error(check);
        if (!c.line.empty()) {
            const std::string text = report_of(check);
            EXPECT_NE(text.find(c.line), std::string::npos) << text.substr(0, 2000);
        }
        if (c.routine == reads_past_every_row && c.layout == PLV_LAYOUT_ROWS) {
            EXPECT_NE(report_of(check, PLV_FORMAT_JSON)
                          .find("\"touched_rows\":393,\"touched_row_span\":[0,392]"),
                      std::string::npos);
        }
        plv_check_free(check);
    }
}

// An 8 to 32-bit expander's faults get the causes an 8-bit routine's do, at
// the target's width: a tail left 0, a shift by one column.
TEST(Check, WidePixelsGetTheirCauses)
{
    const struct {
        const char* what;
        plv_routine* routine;
        std::string cause;
    } cases[] = {
        {.what = "the last 3 pixels of each row left 0",
         .routine =
             [](const plv_source_view* s, plv_view* t, void* c) {
                 expand(s, t, c);
                 for (int y = 0; y < t->height; ++y)
                     std::memset(t->pixels + y * t->stride + 4 * (t->width - 3), 0, 12);
             },
         .cause = "tail: only the last 3 columns differ, all 0x00000000"},
        {.what = "each pixel from the source's next column",
         .routine =
             [](const plv_source_view* s, plv_view* t, void*) {
                 for (int y = 0; y < s->height; ++y)
                     for (int x = 0; x < s->width; ++x) {
                         const int from = x + 1 < s->width ? x + 1 : x;
                         const std::uint32_t v = s->pixels[y * s->stride + from];
                         std::memcpy(t->pixels + y * t->stride + 4 * x, &v, 4);
                     }
             },
         .cause = "shift: each row moved by 1 column to the left (actual column x holds "
                  "expected column x + 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plv_options options = options_at(32);
        plv_check* check = plv_check_new(nullptr, nullptr, &options);
        EXPECT_EQ(plv_check_run(check, c.routine, expand, nullptr), PLV_STATUS_FINDINGS)
            << plv_check_error(check);
        char* text = plv_check_report(check, PLV_FORMAT_TEXT);
        const std::string report = text;
        std::free(text);
        const std::size_t at = report.find("\n  cause: ");
        ASSERT_NE(at, std::string::npos) << report;
        EXPECT_EQ(report.substr(at + 10, report.find('\n', at + 1) - at - 10), c.cause);
        EXPECT_EQ(plv_check_result(check)
                      ->sets[0]
                      .causes[c.cause.rfind("tail", 0) == 0 ? PLV_CAUSE_TAIL : PLV_CAUSE_SHIFT],
                  int(plv_check_result(check)->record_count));
        plv_check_free(check);
    }
}

// The C++ wrapper calls the routine and the reference each in its place, and
// after a throw its report is the trouble's.
TEST(Check, TheWrapperCallsEachRoutineInItsPlace)
{
    plv_options options = options_at(32);
    plorvane::check check(&options);
    int routine_calls = 0, reference_calls = 0;
    const int status = check.run(
        [&](const plv_source_view& s, plv_view& t) {
            ++routine_calls;
            expand(&s, &t, nullptr);
        },
        [&](const plv_source_view& s, plv_view& t) {
            ++reference_calls;
            expand(&s, &t, nullptr);
        });
    EXPECT_EQ(status, PLV_STATUS_PASS) << check.error();
    EXPECT_EQ(routine_calls, 128);  // two layouts
    EXPECT_EQ(reference_calls, 64);
    EXPECT_EQ(check.run([](const plv_source_view& s, plv_view& t) { expand(&s, &t, nullptr); },
                        [](const plv_source_view&, plv_view&) { throw std::runtime_error("no"); }),
              PLV_STATUS_TROUBLE);
    EXPECT_EQ(check.error(), "the reference routine threw: no");
    EXPECT_EQ(check.report(), "trouble: the reference routine threw: no\n");
}

}  // namespace

namespace {

// A passing report says what it checked, so that "64 same" is not taken for
// more than it is: the crops, the depths, the layouts, the target's
// alignments, the convention.
TEST(Check, APassingReportSaysWhatWasChecked)
{
    const struct {
        void (*set)(plv_options&);
        const char* line;
    } cases[] = {
        {[](plv_options&) {},
         "checked: 64 crops (m 0-7, k 0-7, rows 5-397), 8 bits a pixel to 8, in the aligned and "
         "end layouts, the target at its source's alignment; each call held to the calling "
         "convention\n"},
        {[](plv_options& o) {
             o.left_low = o.left_high = 3;
             o.right_high = 1;
             o.layouts = PLV_LAYOUT_TIGHT | PLV_LAYOUT_ODD | PLV_LAYOUT_ROWS;
             o.target_alignments = 16;
             o.convention = PLV_CONVENTION_ALL & ~PLV_CONVENTION_MXCSR;
             o.top = 0;
         },
         "checked: 2 crops (m 3, k 0-1, rows 0-397), 8 bits a pixel to 8, in the tight, odd and "
         "rows layouts, the target at each of 16 alignments; each call held to the "
         "calling convention, but for MXCSR\n"},
        {[](plv_options& o) {
             o.layouts = PLV_LAYOUT_END;
             o.convention = 0;
             o.guard_pages = 0;
         },
         "checked: 64 crops (m 0-7, k 0-7, rows 5-397), 8 bits a pixel to 8, in the end layout, "
         "the target at its source's alignment; the calling convention not checked (left out); "
         "without guard pages\n"},
    };
    for (const auto& c : cases) {
        plv_options options;
        plv_default_options(&options);
        c.set(options);
        plv_check* check = plv_check_new(nullptr, nullptr, &options);
        EXPECT_EQ(plv_check_run(check, copy, nullptr, nullptr), PLV_STATUS_PASS)
            << plv_check_error(check);
        const std::string text = report_of(check);
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        EXPECT_STREQ((std::string("checked: ") + plv_check_result(check)->checked + "\n").c_str(),
                     c.line);
        plv_check_free(check);
    }
}

}  // namespace
