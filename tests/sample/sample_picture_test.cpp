// The sample's promise, measured: over the rows the crops take (5 to height - 3)
// and every column, at the bundled size and three others, each property as a
// figure against its bound. The measures know nothing of how the picture is
// made.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "sample/sample_picture.h"
#include "test_support.h"

namespace {

struct picture {
    int width, height;
    bytes pixels;
    int at(int x, int y) const
    {
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
    int first_row() const { return 5; }
    int end_row() const { return height - 2; }
};

picture sample_of(int width, int height)
{
    const bytes file = width == 640 && height == 400 ? sample_djp() : sample_djp_of(width, height);
    return {width, height, bytes(file.begin() + 780, file.end())};
}

// Pixels equal to a neighbour to the left, right, above or below.
double equal_neighbours(const picture& p)
{
    int equal = 0;
    for (int y = p.first_row(); y < p.end_row(); ++y)
        for (int x = 0; x < p.width; ++x) {
            const int v = p.at(x, y);
            equal += (x > 0 && p.at(x - 1, y) == v) || (x + 1 < p.width && p.at(x + 1, y) == v) ||
                     p.at(x, y - 1) == v || p.at(x, y + 1) == v;
        }
    return equal;
}

// The least share (percent) of a row's pixels that differ from the pixel
// displaced by (dx, dy), over every row, |dy| <= 64, |dx| < width, not both 0,
// counting the pixels whose displaced pixel lies in the picture. Pairs of equal
// values are found through the positions of each value in the two rows.
double least_share_displaced(const picture& p)
{
    double least = 100;
    std::vector<int> equal(std::size_t(2 * p.width));
    std::array<std::vector<int>, 256> here, there;
    for (int y = p.first_row(); y < p.end_row(); ++y) {
        for (auto& list : here)
            list.clear();
        for (int x = 0; x < p.width; ++x)
            here[std::size_t(p.at(x, y))].push_back(x);
        for (int dy = -64; dy <= 64; ++dy) {
            if (y + dy < 0 || y + dy >= p.height)
                continue;
            for (auto& list : there)
                list.clear();
            for (int x = 0; x < p.width; ++x)
                there[std::size_t(p.at(x, y + dy))].push_back(x);
            std::fill(equal.begin(), equal.end(), 0);
            for (int v = 0; v < 256; ++v)
                for (int x : here[std::size_t(v)])
                    for (int x2 : there[std::size_t(v)])
                        ++equal[std::size_t(x2 - x + p.width)];
            for (int dx = 1 - p.width; dx < p.width; ++dx) {
                if (dx == 0 && dy == 0)
                    continue;
                const int pairs = p.width - std::abs(dx);
                least = std::min(least, 100.0 * (pairs - equal[std::size_t(dx + p.width)]) / pairs);
            }
        }
    }
    return least;
}

// The least share (percent) of rows in which a head (or tail) of 1 to 64
// columns filled with one value, any value, differs from the picture.
double least_share_filled(const picture& p, bool tail)
{
    const int rows = p.end_row() - p.first_row();
    double least = 100;
    for (int band = 1; band <= 64; ++band) {
        std::array<int, 256> same_rows{};  // rows that the band filled with v leaves alone
        for (int y = p.first_row(); y < p.end_row(); ++y) {
            const int from = tail ? p.width - band : 0;
            bool one_value = true;
            for (int x = from; x < from + band; ++x)
                one_value = one_value && p.at(x, y) == p.at(from, y);
            if (one_value)
                ++same_rows[std::size_t(p.at(from, y))];
        }
        const int worst = *std::max_element(same_rows.begin(), same_rows.end());
        least = std::min(least, 100.0 * (rows - worst) / rows);
    }
    return least;
}

// How many of the indices 0-255 the first (or last) 64 columns hold.
double indices_at_edge(const picture& p, bool right)
{
    std::set<int> seen;
    for (int y = p.first_row(); y < p.end_row(); ++y)
        for (int x = 0; x < 64; ++x)
            seen.insert(p.at(right ? p.width - 1 - x : x, y));
    return double(seen.size());
}

struct property {
    const char* what;
    double (*measure)(const picture&);
    double bound;
    bool at_most;  // the figure may not exceed the bound (else: not fall below)
};

const property properties[] = {
    {"pixels equal to a neighbour", equal_neighbours, 0, true},
    {"least % of a row differing under a displacement", least_share_displaced, 90, false},
    {"least % of rows differing under a filled head",
     [](const picture& p) { return least_share_filled(p, false); }, 90, false},
    {"least % of rows differing under a filled tail",
     [](const picture& p) { return least_share_filled(p, true); }, 90, false},
    {"indices in the first 64 columns", [](const picture& p) { return indices_at_edge(p, false); },
     256, false},
    {"indices in the last 64 columns", [](const picture& p) { return indices_at_edge(p, true); },
     256, false},
};

TEST(SamplePicture, ShowsEveryFaultInNearlyEveryRow)
{
    const std::array<std::array<int, 2>, 4> sizes{{{640, 400}, {256, 64}, {333, 130}, {1000, 300}}};
    for (const auto& size : sizes) {
        const picture p = sample_of(size[0], size[1]);
        for (const property& q : properties) {
            const double figure = q.measure(p);
            const std::string where = std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                                      ": " + q.what + " = " + std::to_string(figure);
            if (q.at_most)
                EXPECT_LE(figure, q.bound) << where;
            else
                EXPECT_GE(figure, q.bound) << where;
            std::printf("%s\n", where.c_str());
        }
    }
}

// The properties that need no search over displacements, at the sizes where
// the construction changes: the narrowest, the row step's switch (134 rows
// give 127 cropped, 135 give 128), and past the width whose every
// displacement is checked as it is made.
TEST(SamplePicture, HoldsAtTheSizesWhereItsMakingChanges)
{
    for (const int width : {256, 257, 511, 4097})
        for (const int height : {64, 65, 134, 135, 400}) {
            const picture p = sample_of(width, height);
            for (const property& q : properties) {
                if (q.measure == least_share_displaced)
                    continue;
                const double figure = q.measure(p);
                EXPECT_TRUE(q.at_most ? figure <= q.bound : figure >= q.bound)
                    << width << "x" << height << ": " << q.what << " = " << figure;
            }
        }
}

// At every width from 256 to 2048, whichever seed its making needed: for
// each displacement of up to 64 columns, and of the last 64, at most a tenth
// of the pairs of columns differ by one even amount.
TEST(SamplePicture, ItsColumnsSpreadAtEveryWidth)
{
    for (int width = 256; width <= 2048; ++width) {
        const sample_plan plan = plan_sample(width, 400);
        const std::vector<std::uint8_t>& column = plan.column;
        int worst = 0, worst_pairs = 1, worst_dx = 0;
        for (int dx = 1; dx < width; ++dx) {
            if (dx > 64 && dx < width - 64)
                continue;
            const int pairs = width - dx;
            int count[128] = {};
            for (int x = 0; x < pairs; ++x) {
                const int d = column[std::size_t(x + dx)] - column[std::size_t(x)];
                if (d % 2 == 0 && ++count[d + 64] * worst_pairs > worst * pairs) {
                    worst = count[d + 64];
                    worst_pairs = pairs;
                    worst_dx = dx;
                }
            }
        }
        ASSERT_LE(10 * worst, worst_pairs) << "width " << width << ", displacement " << worst_dx;
    }
}

// The default picture at every other depth the library takes: for faults'
// displacements (|dx|, |dy| up to 64, not both 0), the least share of a row's
// pixels (whole pixels, as the check compares them) that differ from the
// pixel so displaced, over the rows the crops take; at least 0.8 of what
// chance gives values of that many bits, 1 - 2^-bits (90 % past a byte, as
// at 8 bits).
TEST(SamplePicture, ShowsFaultsAtEveryDepth)
{
    const int width = 640, height = 400;
    const sample_plan plan = plan_sample(width, height);
    const int steps[] = {0, 1, -1, 2, -2, 3, -3, 8, -8, 16, -16, 64, -64};
    for (const int bits : {1, 2, 4, 16, 24, 32, 64, 128}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        const std::size_t row_bytes = (std::size_t(width) * bits + 7) / 8;
        bytes packed(row_bytes * height);
        for (int y = 0; y < height; ++y)
            sample_row_at(plan, y, bits, packed.data() + std::size_t(y) * row_bytes);
        // Each pixel as a string of bits, compared whole.
        auto same = [&](int x, int y, int x2, int y2) {
            if (bits < 8) {
                const auto v = [&](int c, int r) {
                    const std::size_t at = std::size_t(c) * bits;
                    return packed[std::size_t(r) * row_bytes + at / 8] >> (8 - bits - at % 8) &
                           ((1 << bits) - 1);
                };
                return v(x, y) == v(x2, y2);
            }
            const std::size_t n = std::size_t(bits / 8);
            return std::equal(packed.begin() + std::ptrdiff_t(y * row_bytes + x * n),
                              packed.begin() + std::ptrdiff_t(y * row_bytes + (x + 1) * n),
                              packed.begin() + std::ptrdiff_t(y2 * row_bytes + x2 * n));
        };
        double least = 100;
        for (int y = 5; y < height - 2; ++y)
            for (const int dy : steps)
                for (const int dx : steps) {
                    if ((dx == 0 && dy == 0) || y + dy < 0 || y + dy >= height)
                        continue;
                    int pairs = 0, differ = 0;
                    for (int x = std::max(0, -dx); x < std::min(width, width - dx); ++x) {
                        ++pairs;
                        differ += !same(x, y, x + dx, y + dy);
                    }
                    least = std::min(least, 100.0 * differ / pairs);
                }
        const double chance = bits < 8 ? 100.0 * (1 - 1.0 / (1 << bits)) : 100;
        EXPECT_GE(least, bits < 8 ? 0.8 * chance : 90.0) << "least share " << least;
        RecordProperty("least_share_" + std::to_string(bits), std::to_string(least));
    }
}

}  // namespace
