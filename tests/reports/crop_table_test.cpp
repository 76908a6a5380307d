// pmtcmp's table of a set: every line fits 80 columns and every crop's mark
// stands under its own offset, for sets from plorvane's to pmtcrops's widest.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "diagnosis/crop_names.h"
#include "reports/crop_table.h"

namespace {

// A mark for every crop that tells it from its neighbours.
crop_mark mark_for(int m, int k)
{
    // The m / 7 term keeps a row from repeating every 4 offsets, which would hide a shift of 4
    // columns: m = 3 gives 9 % 4 = 1, but m = 7 gives 22 % 4 = 2.
    static const crop_mark marks[] = {mark_same, mark_differs, mark_missing, mark_trouble};
    return marks[(m * 3 + k * 5 + m / 7) % 4];
}

// A final newline adds no empty line, so the count is that of the printed lines.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Reads the table back as a reader would, block by block, without assuming how many offsets a
// block takes or how its marks are spaced.
TEST(CropTable, FitsAndPlacesEveryMark)
{
    // The sets vary what strains the width: 300 offsets need several blocks, 4000-4095 has
    // four-digit labels, and 8-40 with trims 3-5 starts at neither offset 0 nor trim 0.
    const struct {
        int m_low, m_high, k_low, k_high;
    } sets[] = {{0, 7, 0, 7},  {0, 32, 0, 1},    {0, 63, 0, 63},    {0, 299, 0, 0},
                {8, 40, 3, 5}, {100, 120, 0, 2}, {4000, 4095, 0, 0}};
    for (const auto& s : sets) {
        SCOPED_TRACE(testing::Message()
                     << s.m_low << "-" << s.m_high << " x " << s.k_low << "-" << s.k_high);
        // Every crop of the set gets a mark, because one absent from the map prints as a blank and
        // would upset the counting of cells below.
        crop_marks marks;
        for (int k = s.k_low; k <= s.k_high; ++k)
            for (int m = s.m_low; m <= s.m_high; ++m)
                marks[{m, k}] = mark_for(m, k);
        const std::vector<std::string> lines = lines_of(crop_table("tst", ".pmt", marks));
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], "tst_m_k.pmt: left offset m across, right trim k down");
        for (const std::string& line : lines)
            EXPECT_LE(line.size(), 80u) << line;
        // Blocks: a header naming its first offset, then one row per trim.
        int next_m = s.m_low;
        // Skips the title and the legend, which are printed once, ahead of the first block.
        std::size_t at = 2;
        while (at < lines.size()) {
            const std::string& header = lines[at];
            ASSERT_EQ(header.find("k\\m"), header.find_first_not_of(' ')) << header;
            std::istringstream labels(header.substr(header.find("k\\m") + 3));
            int first = -1;
            labels >> first;
            // Only the first label is checked, since a crowded header need not label every offset.
            // It must continue where the last block ended, which rules out gaps and overlaps.
            ASSERT_EQ(first, next_m) << header;
            int block_high = next_m;
            for (int k = s.k_low; k <= s.k_high; ++k) {
                const std::string& row = lines[at + 1 + std::size_t(k - s.k_low)];
                std::istringstream in(row);
                int trim = -1;
                in >> trim;
                ASSERT_EQ(trim, k) << row;
                std::string rest;
                std::getline(in, rest);
                std::string cells;
                // Blanks are only spacing here, so dropping them leaves one character per offset
                // whether the marks stand apart or side by side.
                for (char c : rest)
                    if (c != ' ')
                        cells += c;
                ASSERT_LE(cells.size(), 64u) << row;
                // Cell i belongs to offset next_m + i: in a block starting at 64, cell 2 is offset
                // 66.
                for (std::size_t i = 0; i < cells.size(); ++i)
                    EXPECT_EQ(cells[i], char(mark_for(next_m + int(i), k)))
                        << "m " << next_m + int(i) << ", k " << k;
                // The block's width is learnt from its cells: 64 of them from offset 0 end at 63,
                // so the next header must start with 64.
                block_high = next_m + int(cells.size()) - 1;
            }
            next_m = block_high + 1;
            // One header and one row per trim: trims 3 to 5 make a block of 4 lines.
            at += 1 + std::size_t(s.k_high - s.k_low + 1);
        }
        EXPECT_EQ(next_m, s.m_high + 1) << "every offset in some block";
    }
}

// Marks stand under their labels where every label fits, as in plorvane's set.
TEST(CropTable, SmallSetsAreLabelledInFull)
{
    crop_marks marks;
    for (int m = 8; m <= 10; ++m)
        marks[{m, 0}] = mark_same;
    // Offsets 8 and 10 have no entry for trim 1, so their places stay blank; the - sign is for a
    // crop marked as missing. Under a two-digit label the mark stands below the last digit.
    marks[{9, 1}] = mark_differs;
    EXPECT_EQ(crop_table("s", ".png", marks), "s_m_k.png: left offset m across, right trim k down\n"
                                              "marks: . same, X differs, - missing, ! unreadable\n"
                                              " k\\m   8  9 10\n"
                                              "   0   .  .  .\n"
                                              "   1      X\n");
}

// Up to 32 offsets the marks stand apart, from 33 side by side: at the
// bound, both ways.
TEST(CropTable, ThirtyTwoOffsetsStandApartThirtyThreeSideBySide)
{
    for (const int offsets : {32, 33}) {
        crop_marks marks;
        // With one mark throughout, touching cells show up as XX.
        for (int m = 0; m < offsets; ++m)
            marks[{m, 0}] = mark_differs;
        const std::vector<std::string> lines = lines_of(crop_table("tst", ".pmt", marks));
        // Title, legend, header and one row: both sizes still fit in a single block.
        ASSERT_EQ(lines.size(), 4u);
        const std::string& row = lines[3];
        EXPECT_EQ(row.find("XX") == std::string::npos, offsets == 32) << offsets << ": " << row;
        // The row holds all the marks, so closing up at 33 loses none.
        EXPECT_EQ(std::count(row.begin(), row.end(), 'X'), offsets);
    }
}

// The last two fields are the numbers, so a prefix may itself contain underscores, as a_b does,
// but may not be empty. A lone 0 is accepted, while leading zeros (01, 00) and five digits are
// refused.
TEST(CropTable, SetNamesAreOnePlainNumberEach)
{
    const struct {
        const char* name;
        bool in_set;
        const char* prefix;
        int m, k;
    } names[] = {
        {"tst_0_0.pmt", true, "tst", 0, 0},   {"tst_10_7.png", true, "tst", 10, 7},
        {"a_b_3_4.pmt", true, "a_b", 3, 4},   {"tst_01_0.pmt", false, "", 0, 0},
        {"tst_1_00.pmt", false, "", 0, 0},    {"tst_1_0.djp", false, "", 0, 0},
        {"tst_12345_0.pmt", false, "", 0, 0}, {"_1_0.pmt", false, "", 0, 0},
        {"tst_x_0.pmt", false, "", 0, 0},
    };
    for (const auto& n : names) {
        std::string prefix, extension;
        int m = -1, k = -1;
        EXPECT_EQ(crop_set_name(n.name, prefix, extension, m, k), n.in_set) << n.name;
        // The outputs are compared only for accepted names; what a refusal leaves in them is not
        // laid down here.
        if (n.in_set) {
            EXPECT_EQ(prefix, n.prefix) << n.name;
            EXPECT_EQ(m, n.m) << n.name;
            EXPECT_EQ(k, n.k) << n.name;
        }
    }
}

}  // namespace
