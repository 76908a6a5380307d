// libplorvane's in-process check, through its C interface: a table of faulty
// routines, each with the finding it must get; a fault that only the address
// alignment shows, which the file route passes; the right routine at several
// bits per pixel; and bad input, on which nothing is called.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plorvane/check.h"

namespace {

// Hands small pixel routines to the plv_check functions and compares the status, one crop's record
// and the text report with what that routine must produce. Several faulty routines make a right
// copy and add a single fault, so that a finding has one cause. A check is made, run, read and
// then freed, in that order; options are filled with the defaults before a test alters them.
// Across the tests the run's status is 0 when every crop agrees, 1 when there is a finding and 2
// for bad input.
std::size_t row_bytes(const plv_source_view* v)
{
    return std::size_t(v->width * v->bits_per_pixel + 7) / 8;
}

void copy(const plv_source_view* s, plv_view* t, void*)
{
    // Row by row, because the two strides may differ. row_bytes rounds up to whole bytes, which
    // keeps this right below 8 bits per pixel too: 200 pixels take 25 bytes at 1 bit, and 201
    // would take 26.
    for (int y = 0; y < s->height; ++y)
        std::memcpy(t->pixels + y * t->stride, s->pixels + y * s->stride, row_bytes(s));
}

// Copies 16 bytes at a time, and leaves the width % 16 pixels of the tail.
void tail_left(const plv_source_view* s, plv_view* t, void*)
{
    // Crop (0, 1) is 639 pixels wide, so whole is 624; the 15 pixels left over in each of 393 rows
    // are the 5895 that the table expects. At a width divisible by 16 nothing is left over and the
    // routine is right.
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
        // The last pixel of a row has no right neighbour and is copied as it is. The routine thus
        // stays inside the row, and its fault shows as wrong pixels, not as a bad read.
        for (int x = 0; x < s->width; ++x)
            out[x] = odd && x + 1 < s->width ? in[x + 1] : in[x];
    }
}

template <int past>
void reads_past_each_row(const plv_source_view* s, plv_view* t, void*)
{
    for (int y = 0; y < s->height; ++y) {
        const std::uint8_t* in = s->pixels + y * s->stride;
        // Volatile, so that the compiler must keep the sums and with them the reads past the row,
        // whose values nothing else uses.
        volatile std::uint8_t sink = 0;
        for (int x = 0; x < s->width + past; ++x)
            sink = std::uint8_t(sink + in[x]);
        // The target gets exactly the right pixels, which leaves the extra reads as the only thing
        // to find.
        std::memcpy(t->pixels + y * t->stride, in, std::size_t(s->width));
    }
}

void writes_before_the_first_pixel(const plv_source_view* s, plv_view* t, void* c)
{
    copy(s, t, c);
    // What this byte hits depends on the crop. With m = 0 the table expects a fault; with m = 3
    // the first pixel lies at 3 mod 64, the byte before it can be written, and only the changed
    // poison gives it away.
    t->pixels[-1] = 0;
}

void writes_into_the_padding(const plv_source_view* s, plv_view* t, void* c)
{
    copy(s, t, c);
    // The last row is left out, so every stray write lands between two rows: with 393 rows, y runs
    // from 0 to 391, the "rows 0-391" of the report. The 4 bytes are its "up to 4 bytes".
    for (int y = 0; y + 1 < s->height; ++y)
        std::memset(t->pixels + y * t->stride + s->width, 0, 4);
}

void last_row_never_written(const plv_source_view* s, plv_view* t, void*)
{
    // The loop ends one row early. The crop's rows start at 5 in the picture, so the missing one
    // is 5 + 392 = 397.
    for (int y = 0; y + 1 < s->height; ++y)
        std::memcpy(t->pixels + y * t->stride, s->pixels + y * s->stride, std::size_t(s->width));
}

void writes_into_its_source(const plv_source_view* s, plv_view* t, void* c)
{
    copy(s, t, c);
    // Flipping a bit changes the byte whatever its value, where storing a constant might not. It
    // comes after the copy, so the target is right and only the source differs.
    const_cast<unsigned char*>(s->pixels)[0] ^= 1;  // the source is const only in its type
}

// Widens 8-bit pixels to 32 bits with the upper bits zero. The target stride is a parameter so
// that the right routine and the faulty one share everything else.
void expand_to_32(const plv_source_view* s, plv_view* t, std::ptrdiff_t stride)
{
    for (int y = 0; y < s->height; ++y)
        for (int x = 0; x < s->width; ++x) {
            const std::uint32_t v = s->pixels[y * s->stride + x];
            // memcpy, because a target address need not be a multiple of 4.
            std::memcpy(t->pixels + y * stride + 4 * x, &v, 4);
        }
}

void expand(const plv_source_view* s, plv_view* t, void*) { expand_to_32(s, t, t->stride); }
void expand_with_a_packed_stride(const plv_source_view* s, plv_view* t, void*)
{
    // Ignores t->stride. At 638 pixels a row is taken to be 2552 bytes long, so wherever the real
    // stride is larger, the second row already starts in the padding after the first.
    expand_to_32(s, t, std::ptrdiff_t(s->width) * 4);
}

struct faulty {
    const char* what;
    plv_routine* routine;
    // Null where the target keeps the picture's bits per pixel. Where the depth changes, the check
    // refuses to run without one.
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

// Returns a pointer into r's own records, or null when the crop (m, k) has none.
const plv_record* record_of(const plv_result* r, int m, int k)
{
    for (std::size_t i = 0; i < r->record_count; ++i)
        if (r->records[i].m == m && r->records[i].k == k)
            return &r->records[i];
    return nullptr;
}

TEST(Check, EachFaultyRoutineGetsItsFinding)
{
    // The expected numbers follow from crops of 640 - m - k by 393 pixels whose first pixel is (m,
    // 5) in the picture. Crop (4, 4) is 632 wide and so spans columns 4 to 635. A change of the
    // default picture or ranges changes these strings.
    const faulty cases[] = {
        {"the tail of width % 16 left as it was", tail_left, nullptr, 8, 0, 1, PLV_DIFFERS,
         PLV_CAUSE_NOT_WRITTEN, 0, "5895 pixels differ, first at (624, 5)", "width % 16 != 0; 63 differ, 1 same"},
        {"a shift at odd addresses", shift_at_odd_addresses, nullptr, 8, 1, 0, PLV_DIFFERS,
         PLV_CAUSE_SHIFT, PLV_ALIGNED, "pixels differ", "x % 2 == 1; 48 differ, 16 same"},
        {"a read 1 byte past each row", reads_past_each_row<1>, nullptr, 8, 0, 0, PLV_FAULT, -1,
         PLV_END, "fault: reading the source 1 byte past its end", "all 64 fault"},
        {"reads 15 bytes past each row", reads_past_each_row<15>, nullptr, 8, 3, 2, PLV_FAULT, -1,
         PLV_END, "fault: reading the source 1 byte past its end", "all 64 fault"},
        {"a write of 1 byte before the first pixel", writes_before_the_first_pixel, nullptr, 8, 0,
         0, PLV_FAULT, -1, PLV_ALIGNED, "fault: writing the target 1 byte before its start", ""},
        {"a write of 1 byte before the first pixel, at an address of 3 mod 64",
         writes_before_the_first_pixel, nullptr, 8, 3, 0, PLV_OVERRUN, -1, PLV_ALIGNED,
         "overrun: poison changed before the first row, up to 1 byte from the pixels", ""},
        {"writes into the padding", writes_into_the_padding, nullptr, 8, 2, 3, PLV_OVERRUN, -1, 0,
         "overrun: poison changed after rows 0-391, up to 4 bytes from the pixels",
         "all 64 overrun"},
        {"the last row never written", last_row_never_written, nullptr, 8, 4, 4, PLV_DIFFERS,
         PLV_CAUSE_NOT_WRITTEN, 0, "all in columns 4-635, rows 397-397", "all 64 differ"},
        {"a routine that writes into its source", writes_into_its_source, nullptr, 8, 5, 5,
         PLV_SOURCE_CHANGED, -1, 0, "source changed: the routine wrote into its source",
         "all 64 source changed"},
        {"8 to 32 bits per pixel with a packed target stride", expand_with_a_packed_stride, expand,
         32, 1, 1, PLV_OVERRUN, -1, 0, "overrun: poison changed after rows 0-", ""},
    };
    for (const faulty& c : cases) {
        SCOPED_TRACE(c.what);
        plv_options options;
        plv_default_options(&options);
        options.target_bits_per_pixel = c.target_bits;
        plv_check* check = plv_check_new(nullptr, nullptr, &options);
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(plv_check_run(check, c.routine, c.reference, nullptr), 1)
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
        if (c.layout) {
            EXPECT_EQ(r->layout, c.layout);
        }
        char* text = plv_check_report(check, PLV_TEXT);
        ASSERT_NE(text, nullptr);
        const std::string report = text;
        // The text belongs to the caller and is released with free, so it is copied into a string
        // first.
        std::free(text);
        // The space at the end closes the name, so that a longer number starting with the same
        // digits cannot match.
        const std::string name = "tst_" + std::to_string(c.m) + "_" + std::to_string(c.k) + " ";
        // With a newline put in front, the first line of the report can be found like the others,
        // and a name matches only where a line begins.
        const std::string lines = "\n" + report;
        const std::size_t at = lines.find("\n" + name);
        // The line starts at at + 1. With at = 10 and the next newline at 30, the length is 20,
        // which takes in that newline; without a next newline, substr stops at the end of the
        // text. A crop with no line gives "", and the search below then fails.
        const std::string line =
            at == std::string::npos ? "" : lines.substr(at + 1, lines.find('\n', at + 1) - at);
        EXPECT_NE(line.find(c.line), std::string::npos) << report.substr(0, 2000);
        if (!c.rule.empty()) {
            // The newlines on both sides make this a match of the whole line, unlike the search
            // for c.line.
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
    // Neighbours in a row differ by 7 modulo 256, so a shift by one pixel cannot go unseen; i /
    // 637 adds the row number.
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = std::uint8_t(i * 7 + i / 637);
    plv_source_view s{in.data(), w, w, h, 3, 5, 8};
    plv_view t{out.data(), w, w, h, 3, 5, 8};
    shift_at_odd_addresses(&s, &t, nullptr);
    EXPECT_TRUE(out == in) << "a malloc'd buffer is even: the file route passes";

    plv_check* check = plv_check_new(nullptr, nullptr, nullptr);
    EXPECT_EQ(plv_check_run(check, shift_at_odd_addresses, nullptr, nullptr), 1);
    // The same size of crop as above, but here m = 3 makes the address odd. Crop (2, 0) is the
    // control: the routine is right at even addresses.
    EXPECT_EQ(record_of(plv_check_result(check), 3, 0)->result, PLV_DIFFERS);
    EXPECT_EQ(record_of(plv_check_result(check), 2, 0)->result, PLV_SAME);
    plv_check_free(check);
}

TEST(Check, TheRightRoutinePassesAtEveryDepth)
{
    for (const int bits : {1, 4, 8, 32}) {
        SCOPED_TRACE(bits);
        const int w = 200, h = 20;
        // The smallest stride that holds a row: 25, 100, 200 and 800 bytes for the four depths.
        const std::size_t stride = std::size_t(w * bits + 7) / 8;
        std::vector<std::uint8_t> pixels(stride * h);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = std::uint8_t(i * 37 + i / stride);
        const plv_source_view picture{pixels.data(), std::ptrdiff_t(stride), w, h, 0, 0, bits};
        plv_options options;
        plv_default_options(&options);
        // Equal to the picture's depth, so no reference routine is needed.
        options.target_bits_per_pixel = bits;
        plv_check* check = plv_check_new(&picture, nullptr, &options);
        EXPECT_EQ(plv_check_run(check, copy, nullptr, nullptr), 0) << plv_check_error(check);
        // One for each crop: 8 values of m times 8 of k.
        EXPECT_EQ(plv_check_result(check)->totals.same, 64);
        plv_check_free(check);
    }
}

// A global, because the routine is passed as a plain function pointer. Each case sets it back to 0
// before its run.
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
    const plv_source_view tiny{small.data(), 10, 10, 10, 0, 0, 8};
    // Its 12-bit rows would need 15 bytes and the stride is 10, and it is as small as tiny. The
    // reason expected is the depth, so that must be reported ahead of the size.
    const plv_source_view odd{small.data(), 10, 10, 10, 0, 0, 12};
    const struct {
        const char* what;
        const plv_source_view* picture;
        // Applied on top of the defaults, so that each case is wrong in one respect only. The
        // lambdas capture nothing and therefore convert to this pointer type.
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
        // Bad input is reported here, by the run, and not by plv_check_new; the check must exist
        // for its error text to be read.
        EXPECT_EQ(plv_check_run(check, c.routine, c.reference, nullptr), 2);
        EXPECT_NE(std::string(plv_check_error(check)).find(c.reason), std::string::npos)
            << plv_check_error(check);
        EXPECT_EQ(calls, 0);
        plv_check_free(check);
    }
}

}  // namespace
