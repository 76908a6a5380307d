// The layouts' geometry as plorvane/check.h promises it, for every layout,
// depth and left offset: where a crop's first byte lies (at its source's
// address modulo 64, or with its last row at the block's end), its first
// pixel's bit, its rows' bytes and stride, and the order of its rows.
#include <gtest/gtest.h>

#include "check/layout_geometry.h"

namespace {

constexpr int depths[] = {1, 2, 4, 8, 16, 24, 32, 64, 128};
constexpr std::size_t block_size = 1 << 20, rows_pitch = 8192;

struct layout_rule {
    int layout;
    bool by_x;  // the first byte at x's byte modulo 64; else the last row at the block's end
    bool bottom_up;
};
constexpr layout_rule rules[] = {
    {PLV_LAYOUT_ALIGNED, true, false}, {PLV_LAYOUT_END, false, false},
    {PLV_LAYOUT_TIGHT, false, false},  {PLV_LAYOUT_ODD, true, false},
    {PLV_LAYOUT_ROWS, false, false},   {PLV_LAYOUT_BOTTOM_UP, false, true},
};

std::size_t stride_rule(int layout, std::size_t row_bytes, int padding)
{
    const std::size_t padded = row_bytes + std::size_t(padding);
    switch (layout) {
    case PLV_LAYOUT_TIGHT:
        return row_bytes;
    case PLV_LAYOUT_ODD:
        return padded % 2 ? padded : padded + 1;
    case PLV_LAYOUT_ROWS:
        return rows_pitch;
    default:
        return (padded + 63) / 64 * 64;
    }
}

TEST(LayoutGeometry, EveryLayoutDepthAndOffset)
{
    guarded_block block;
    block.size = block_size;
    for (const layout_rule& rule : rules)
        for (const int bits : depths)
            for (const bool at_source_bit : {false, true})
                for (long long x = 0; x < 72; ++x) {
                    SCOPED_TRACE(testing::Message()
                                 << "layout " << rule.layout << ", " << bits << " bits, x " << x
                                 << ", at source bit " << at_source_bit);
                    const int w = 40 - int(x % 7), h = 5, padding = 64;
                    const placement p = place(w, h, bits, x, padding, block, rule.layout,
                                              rows_pitch, at_source_bit);
                    const int bit = rule.by_x && at_source_bit && bits < 8 ? int(x * bits % 8) : 0;
                    EXPECT_EQ(p.first_bit, bit);
                    // The row's bytes hold its pixels from that bit on, and not a byte more.
                    const long long row_bits = bit + 1LL * w * bits;
                    EXPECT_EQ(p.row_bytes, std::size_t((row_bits + 7) / 8));
                    EXPECT_EQ(p.stride, stride_rule(rule.layout, p.row_bytes, padding));
                    EXPECT_EQ(p.span, p.stride * (h - 1) + p.row_bytes);
                    EXPECT_EQ(p.height(), h);
                    if (rule.by_x)
                        EXPECT_EQ(p.lead, std::size_t(x * bits / 8 % 64));
                    else
                        EXPECT_EQ(p.lead + p.span, block_size);
                    EXPECT_EQ(p.bottom_up, rule.bottom_up);
                    EXPECT_EQ(p.row_offset(0, h), rule.bottom_up ? (h - 1) * p.stride : 0);
                    EXPECT_EQ(p.crop_row(0, h), rule.bottom_up ? h - 1 : 0);
                    EXPECT_EQ(p.gap, 0u);  // no guard pages between rows in this block
                }
}

// A few crops as the reports name them, worked by hand.
TEST(LayoutGeometry, WorkedCrops)
{
    guarded_block block;
    block.size = block_size;
    const struct {
        int layout, bits, w;
        long long x;
        std::size_t row_bytes, stride, lead;
        int bit;
    } cases[] = {
        {PLV_LAYOUT_ALIGNED, 8, 637, 3, 637, 704, 3, 0},
        {PLV_LAYOUT_ODD, 8, 637, 3, 637, 701, 3, 0},
        {PLV_LAYOUT_ODD, 8, 638, 2, 638, 703, 2, 0},
        {PLV_LAYOUT_TIGHT, 8, 637, 3, 637, 637, block_size - 637 * 393, 0},
        {PLV_LAYOUT_ALIGNED, 1, 635, 5, 80, 192, 0, 5},
        {PLV_LAYOUT_ALIGNED, 4, 633, 7, 317, 384, 3, 4},
        {PLV_LAYOUT_ALIGNED, 32, 636, 70, 2544, 2624, 24, 0},
    };
    for (const auto& c : cases) {
        const placement p = place(c.w, 393, c.bits, c.x, 64, block, c.layout, 0, true);
        EXPECT_EQ(p.row_bytes, c.row_bytes) << c.layout << " " << c.bits << " " << c.x;
        EXPECT_EQ(p.stride, c.stride) << c.layout << " " << c.bits << " " << c.x;
        EXPECT_EQ(p.lead, c.lead) << c.layout << " " << c.bits << " " << c.x;
        EXPECT_EQ(p.first_bit, c.bit) << c.layout << " " << c.bits << " " << c.x;
    }
}

// The rows layout in a block with a guard page after every row: each row
// ends where its guard page begins.
TEST(LayoutGeometry, RowsEndAtTheirGuardPages)
{
    guarded_block block;
    const std::size_t page = page_size();
    const int h = 4;
    block.size = 2 * page * h - page;
    block.row_guard_pitch = 2 * page;
    const placement p = place(100, h, 8, 3, 64, block, PLV_LAYOUT_ROWS, 2 * page, true);
    EXPECT_EQ(p.gap, page);
    for (int r = 0; r < h; ++r)
        EXPECT_EQ(p.lead + p.row_offset(r, h) + p.row_bytes, (2 * r + 1) * page) << r;
}

// An allowance past each row: the guard page lies past it in the layouts
// placed at a block's end and in the rows layout, and the tight layout's
// stride holds it where it is a write's.
TEST(LayoutGeometry, AllowancesLieBeforeTheGuardPages)
{
    guarded_block block;
    const std::size_t page = page_size();
    const int h = 4;
    block.size = 2 * page * h - page;
    block.row_guard_pitch = 2 * page;
    const allowance write{0, 16, true}, read{5, 0, false};
    // 100 pixels of 8 bits to a multiple of 16: 12 bytes; at 4 bits from
    // the second pixel of a byte, 101 half bytes end in byte 50, 113 in 56.
    EXPECT_EQ(allowed_past(write, 100, 8, 0), 12u);
    EXPECT_EQ(allowed_past(write, 101, 4, 4), 6u);
    EXPECT_EQ(allowed_past({7, 16, true}, 100, 8, 0), 12u);  // the further of the two
    EXPECT_EQ(allowed_past({13, 16, true}, 100, 8, 0), 13u);
    const placement rows = place(100, h, 8, 3, 64, block, PLV_LAYOUT_ROWS, 2 * page, true, write);
    for (int r = 0; r < h; ++r)
        EXPECT_EQ(rows.lead + rows.row_offset(r, h) + rows.row_bytes + 12, (2 * r + 1) * page) << r;
    for (const int layout : {PLV_LAYOUT_END, PLV_LAYOUT_TIGHT, PLV_LAYOUT_BOTTOM_UP}) {
        const placement p = place(100, h, 8, 3, 64, block, layout, 0, true, read);
        const std::size_t highest_end = p.lead + p.span;
        EXPECT_EQ(highest_end + 5, block.size) << layout;
        EXPECT_EQ(p.allowed, 5u);
    }
    EXPECT_EQ(place(100, h, 8, 3, 64, block, PLV_LAYOUT_TIGHT, 0, true, read).stride, 100u);
    EXPECT_EQ(place(100, h, 8, 3, 64, block, PLV_LAYOUT_TIGHT, 0, true, write).stride, 112u);
    EXPECT_EQ(place(100, h, 8, 3, 64, block, PLV_LAYOUT_ALIGNED, 0, true, write).lead, 3u);
}

}  // namespace
