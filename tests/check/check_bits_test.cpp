// Pixels smaller than a byte in the in-process check: each crop at the bit
// its first pixel has in its source, in either packing order; right routines
// that read the views' bit offset pass in every layout, and the faults of
// routines that ignore it, or read the other order, are found.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check_support.h"
#include "plorvane/check.h"

namespace {

constexpr int every_layout = PLV_LAYOUT_ALIGNED | PLV_LAYOUT_END | PLV_LAYOUT_TIGHT |
                             PLV_LAYOUT_ODD | PLV_LAYOUT_ROWS | PLV_LAYOUT_BOTTOM_UP;

// How a test routine reads and writes its rows.
struct packing {
    bool lsb_first;           // the order it takes pixels in
    bool ignores_bit_offset;  // as if every row started at its byte's first bit
};

int shift_of(int at, int bits, bool lsb_first) { return lsb_first ? at % 8 : 8 - bits - at % 8; }

unsigned get(const unsigned char* row, int offset, int i, int bits, bool lsb_first)
{
    if (bits >= 8)
        return row[i];
    const int at = offset + i * bits;
    return unsigned(row[at / 8] >> shift_of(at, bits, lsb_first)) & ((1u << bits) - 1);
}

// Sets one pixel, leaving the other bits of its byte as they were.
void put(unsigned char* row, int offset, int i, int bits, bool lsb_first, unsigned v)
{
    if (bits >= 8) {
        row[i] = static_cast<unsigned char>(v);
        return;
    }
    const int at = offset + i * bits, shift = shift_of(at, bits, lsb_first);
    const unsigned mask = ((1u << bits) - 1) << shift;
    row[at / 8] = static_cast<unsigned char>((row[at / 8] & ~mask) | (v << shift & mask));
}

// Each pixel read from the source and written to the target, a pixel at a
// time; an 8-bit target gets the index, as a 1- or 4-bit to 8-bit expander.
void pixel_copy(const plv_source_view* s, plv_view* t, void* c)
{
    const packing& p = *static_cast<const packing*>(c);
    const int from = p.ignores_bit_offset ? 0 : s->bit_offset;
    const int to = p.ignores_bit_offset ? 0 : t->bit_offset;
    for (int y = 0; y < s->height; ++y)
        for (int i = 0; i < s->width; ++i)
            put(t->pixels + y * t->stride, to, i, t->bits_per_pixel, p.lsb_first,
                get(s->pixels + y * s->stride, from, i, s->bits_per_pixel, p.lsb_first));
}

// The right copy, and then each row's last pixel inverted.
void inverts_the_last_pixel(const plv_source_view* s, plv_view* t, void* c)
{
    pixel_copy(s, t, c);
    const packing& p = *static_cast<const packing*>(c);
    const int bits = t->bits_per_pixel, last = s->width - 1;
    for (int y = 0; y < s->height; ++y) {
        unsigned char* row = t->pixels + y * t->stride;
        put(row, t->bit_offset, last, bits, p.lsb_first,
            get(row, t->bit_offset, last, bits, p.lsb_first) ^ ((1u << bits) - 1));
    }
}

// Right routines in each order, whatever the context, to stand as the
// reference where the depth changes.
void right_msb(const plv_source_view* s, plv_view* t, void*)
{
    packing p{false, false};
    pixel_copy(s, t, &p);
}
void right_lsb(const plv_source_view* s, plv_view* t, void*)
{
    packing p{true, false};
    pixel_copy(s, t, &p);
}

plv_options options_of(int bits, int target_bits, bool lsb_first, int layouts)
{
    plv_options o = options_at(target_bits);
    o.source_bits_per_pixel = bits;
    o.lsb_first = lsb_first;
    o.layouts = layouts;
    o.bottom = 355;  // 40 rows: pixel-at-a-time routines, and every fault shows in every row
    return o;
}

// A right routine in either order passes in every layout, on the default
// picture and on one given.
TEST(CheckBits, RightRoutinesInEitherOrderPassInEveryLayout)
{
    for (const int bits : {1, 4})
        for (const int target_bits : {bits, 8})
            for (const bool lsb : {false, true}) {
                SCOPED_TRACE(std::to_string(bits) + " to " + std::to_string(target_bits) +
                             " bits, " + (lsb ? "LSB" : "MSB") + " first");
                const plv_options options = options_of(bits, target_bits, lsb, every_layout);
                packing right{lsb, false};
                const packed_picture given =
                    packed(101, 30, bits, [](std::size_t i, std::size_t) { return i * 151 + 7; });
                plv_options small = options;
                small.top = small.bottom = 1;
                plv_check* checks[] = {plv_check_new(nullptr, nullptr, &options),
                                       plv_check_new(&given.view, nullptr, &small)};
                for (plv_check* check : checks) {
                    EXPECT_EQ(plv_check_run(check, pixel_copy, lsb ? right_lsb : right_msb, &right),
                              PLV_STATUS_PASS)
                        << report_of(check);
                    const plv_result* result = plv_check_result(check);
                    EXPECT_EQ(result ? result->totals.same : 0, 64);
                    plv_check_free(check);
                }
            }
}

// A 1- or 4-bit to 32-bit expander through the source view's palette (RGB,
// then 255), in the packing order of its context.
void expands_through_the_palette(const plv_source_view* s, plv_view* t, void* c)
{
    const bool lsb = static_cast<const packing*>(c)->lsb_first;
    for (int y = 0; y < s->height; ++y)
        for (int i = 0; i < s->width; ++i) {
            const unsigned v =
                get(s->pixels + y * s->stride, s->bit_offset, i, s->bits_per_pixel, lsb);
            unsigned char* out = t->pixels + y * t->stride + 4 * i;
            for (int b = 0; b < 3; ++b)
                out[b] = s->palette[3 * v + unsigned(b)];
            out[3] = 255;
        }
}

TEST(CheckBits, APaletteExpanderPassesInEveryLayout)
{
    for (const int bits : {1, 4})
        for (const bool lsb : {false, true}) {
            const plv_options options = options_of(bits, 32, lsb, every_layout);
            packing how{lsb, false};
            plv_check* check = plv_check_new(nullptr, nullptr, &options);
            EXPECT_EQ(plv_check_run(check, expands_through_the_palette, expands_through_the_palette,
                                    &how),
                      PLV_STATUS_PASS)
                << report_of(check);
            plv_check_free(check);
        }
}

// A reference called at bit 0 is a right reference even where it ignores
// the bit offset; the routine under test is still met at its source's bit.
void reference_for_whole_rows(const plv_source_view* s, plv_view* t, void* c)
{
    const packing p{static_cast<const packing*>(c)->lsb_first, true};
    EXPECT_EQ(s->bit_offset, 0);
    EXPECT_EQ(t->bit_offset, 0);
    pixel_copy(s, t, const_cast<packing*>(&p));
}

TEST(CheckBits, TheReferenceIsCalledAtBitZero)
{
    for (const bool lsb : {false, true}) {
        const plv_options options = options_of(1, 8, lsb, PLV_LAYOUT_ALIGNED);
        packing right{lsb, false};
        plv_check* check = plv_check_new(nullptr, nullptr, &options);
        EXPECT_EQ(plv_check_run(check, pixel_copy, reference_for_whole_rows, &right),
                  PLV_STATUS_PASS)
            << report_of(check);
        plv_check_free(check);
    }
}

// Where each crop's first pixel lies: its source's bit in the layouts placed
// by x, bit 0 in the others and at 8 bits.
struct offsets_seen {
    int source[8], target[8];
};
void notes_the_offsets(const plv_source_view* s, plv_view* t, void* c)
{
    auto& seen = *static_cast<offsets_seen*>(c);
    seen.source[s->x] = s->bit_offset;
    seen.target[s->x] = t->bit_offset;
    copy(s, t, nullptr);
}

TEST(CheckBits, EachCropStartsAtItsSourcesBitInTheLayoutsPlacedByX)
{
    for (const int bits : {1, 2, 4, 8})
        for (const int layout : {PLV_LAYOUT_ALIGNED, PLV_LAYOUT_ODD, PLV_LAYOUT_END,
                                 PLV_LAYOUT_TIGHT, PLV_LAYOUT_ROWS, PLV_LAYOUT_BOTTOM_UP}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, layout " + std::to_string(layout));
            const plv_options options = options_of(bits, bits, false, layout);
            plv_check* check = plv_check_new(nullptr, nullptr, &options);
            offsets_seen seen{};
            ASSERT_EQ(plv_check_run(check, notes_the_offsets, nullptr, &seen), PLV_STATUS_PASS)
                << report_of(check);
            const bool by_x = layout == PLV_LAYOUT_ALIGNED || layout == PLV_LAYOUT_ODD;
            for (int m = 0; m < 8; ++m) {
                EXPECT_EQ(seen.source[m], by_x ? m * bits % 8 : 0) << "m = " << m;
                EXPECT_EQ(seen.target[m], seen.source[m]) << "m = " << m;
            }
            plv_check_free(check);
        }
}

// The default picture holds the same pixels in either order: crop 0's first
// row, read in the check's order.
std::vector<unsigned> first_row;
void notes_the_first_row(const plv_source_view* s, plv_view* t, void* c)
{
    if (s->x == 0 && first_row.empty())
        for (int i = 0; i < s->width; ++i)
            first_row.push_back(get(s->pixels, s->bit_offset, i, s->bits_per_pixel,
                                    static_cast<const packing*>(c)->lsb_first));
    pixel_copy(s, t, c);
}

TEST(CheckBits, TheDefaultPictureIsTheSameInEitherOrder)
{
    for (const int bits : {1, 2, 4}) {
        std::vector<unsigned> rows[2];
        for (const bool lsb : {false, true}) {
            const plv_options options = options_of(bits, bits, lsb, PLV_LAYOUT_ALIGNED);
            plv_check* check = plv_check_new(nullptr, nullptr, &options);
            packing right{lsb, false};
            first_row.clear();
            EXPECT_EQ(plv_check_run(check, notes_the_first_row, nullptr, &right), PLV_STATUS_PASS);
            rows[lsb] = first_row;
            plv_check_free(check);
        }
        EXPECT_EQ(rows[0].size(), 640u);
        EXPECT_EQ(rows[0], rows[1]) << bits << " bits";
    }
}

// Options of 1.2's size, which has no bit offsets: every crop at bit 0, so
// that a routine written for that passes as it did.
TEST(CheckBits, OptionsFromBeforeBitOffsetsKeepEveryCropAtBitZero)
{
    plv_options options = options_of(1, 1, false, PLV_LAYOUT_ALIGNED);
    options.size = offsetof(plv_options, lsb_first);
    packing whole_rows{false, true};
    plv_check* check = plv_check_new(nullptr, nullptr, &options);
    EXPECT_EQ(plv_check_run(check, pixel_copy, nullptr, &whole_rows), PLV_STATUS_PASS)
        << report_of(check);
    plv_check_free(check);
    // With this header's options the same routine loses each crop's last
    // pixels (those its bit offset pushes past the row's bits it copies).
    options.size = sizeof options;
    check = plv_check_new(nullptr, nullptr, &options);
    EXPECT_EQ(plv_check_run(check, pixel_copy, nullptr, &whole_rows), PLV_STATUS_FINDINGS);
    plv_check_free(check);
}

// Faults of the bit offset and the bit order, each with the crops it shows
// in and what the record says.
TEST(CheckBits, FaultsOfBitOffsetAndOrderAreFound)
{
    const struct {
        const char* what;
        plv_routine* routine;
        packing how;
        int bits, target_bits;
        bool lsb_first;  // the check's order
        int layouts;
        int differ;         // crops that are not the same
        int m;              // a crop that differs (k = 0) ...
        const char* cause;  // ... what its report says
        const char* label;  // ... and its record's layout
    } cases[] = {
        {.what = "a 1-bit copy that ignores the bit offset loses its last pixels",
         .routine = pixel_copy,
         .how = {false, true},
         .bits = 1,
         .target_bits = 1,
         .lsb_first = false,
         .layouts = PLV_LAYOUT_ALIGNED | PLV_LAYOUT_END,
         .differ = 56,  // m = 1-7, at bits 1-7
         .m = 3,
         .cause = "cause: not written",
         .label = "(aligned layout, the source's first pixel at bit 3)"},
        {.what = "a 1-bit expander that ignores the bit offset shifts its rows",
         .routine = pixel_copy,
         .how = {false, true},
         .bits = 1,
         .target_bits = 8,
         .lsb_first = false,
         .layouts = PLV_LAYOUT_ALIGNED | PLV_LAYOUT_END,
         .differ = 56,
         .m = 3,
         .cause = "cause: shift: each row moved by 3 columns to the right",
         .label = "(aligned layout, the source's first pixel at bit 3)"},
        {.what = "a 4-bit expander that ignores the bit offset, LSB first",
         .routine = pixel_copy,
         .how = {true, true},
         .bits = 4,
         .target_bits = 8,
         .lsb_first = true,
         .layouts = PLV_LAYOUT_ALIGNED,
         .differ = 32,  // odd m
         .m = 1,
         .cause = "cause: shift: each row moved by 1 column to the right",
         .label = "(aligned layout)"},
        {.what = "the same expander, in the end layout alone",
         .routine = pixel_copy,
         .how = {true, true},
         .bits = 4,
         .target_bits = 8,
         .lsb_first = true,
         .layouts = PLV_LAYOUT_END,
         .differ = 0,
         .m = 1,
         .cause = "",
         .label = ""},
        {.what = "an MSB-first copy of LSB-first rows, 1 bit",
         .routine = pixel_copy,
         .how = {false, false},
         .bits = 1,
         .target_bits = 8,
         .lsb_first = true,
         .layouts = PLV_LAYOUT_ALIGNED,
         .differ = 64,
         .m = 0,
         .cause = "cause: other",
         .label = "(aligned layout)"},
        {.what = "an LSB-first copy of MSB-first rows, 4 bits",
         .routine = pixel_copy,
         .how = {true, false},
         .bits = 4,
         .target_bits = 8,
         .lsb_first = false,
         .layouts = PLV_LAYOUT_ALIGNED,
         .differ = 64,
         .m = 0,
         .cause = "cause: other",
         .label = "(aligned layout)"},
        {.what = "the last pixel inverted, LSB first, 4 bits",
         .routine = inverts_the_last_pixel,
         .how = {true, false},
         .bits = 4,
         .target_bits = 4,
         .lsb_first = true,
         .layouts = PLV_LAYOUT_ALIGNED | PLV_LAYOUT_END,
         .differ = 64,
         .m = 1,
         .cause = "cause: tail: only the last column differs",
         .label = "(aligned layout)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const plv_options options = options_of(c.bits, c.target_bits, c.lsb_first, c.layouts);
        packing how = c.how;
        plv_check* check = plv_check_new(nullptr, nullptr, &options);
        EXPECT_EQ(plv_check_run(check, c.routine, c.lsb_first ? right_lsb : right_msb, &how),
                  c.differ ? PLV_STATUS_FINDINGS : PLV_STATUS_PASS)
            << report_of(check);
        const plv_result* result = plv_check_result(check);
        ASSERT_NE(result, nullptr) << plv_check_error(check);
        EXPECT_EQ(result->totals.compared - result->totals.same, c.differ);
        if (c.differ) {
            const plv_record* r = record_of(result, c.m, 0);
            ASSERT_NE(r, nullptr);
            EXPECT_NE(r->result, PLV_OUTCOME_SAME);
            // The bit offset is said where a layout at bit 0 came to another result.
            EXPECT_STREQ(r->actual, c.label);
            const int said = PLV_DETAIL(result, r - result->records)->bit_offset;
            const bool at_bit = std::string(c.label).find("bit") != std::string::npos;
            EXPECT_EQ(said, at_bit ? c.m * c.bits % 8 : -1);
            EXPECT_EQ(report_of(check, PLV_FORMAT_JSON).find("\"bit_offset\":3,") !=
                          std::string::npos,
                      at_bit);
            if (c.routine == inverts_the_last_pixel) {  // its values, in the check's order
                EXPECT_EQ(r->first_x, 639);
                EXPECT_EQ(r->expected_value ^ r->actual_value, (1 << c.target_bits) - 1);
            }
            const std::string text = report_of(check);
            const std::string line = "tst_" + std::to_string(c.m) + "_0 ";
            const std::size_t at = text.find(line);
            ASSERT_NE(at, std::string::npos) << text;
            EXPECT_NE(text.substr(at, text.find("\ntst_", at + 1) - at).find(c.cause),
                      std::string::npos)
                << text;
        }
        plv_check_free(check);
    }
}

}  // namespace
