// A routine's check in a GoogleTest suite: a right copy passes; a wrong one
// fails, and its failure carries the report (shown here as a failure the test
// expects, so that the suite stays green).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>

#include "plorvane/check.hpp"

namespace {

void copy_rows(const plv_source_view& s, plv_view& t, int width)
{
    for (int y = 0; y < s.height; ++y)
        std::memcpy(t.pixels + y * t.stride, s.pixels + y * s.stride, std::size_t(width));
}

TEST(CopyRows, PassesEveryAlignment)
{
    plorvane::check check;
    EXPECT_EQ(check.run([](const plv_source_view& s, plv_view& t) { copy_rows(s, t, s.width); }),
              PLV_STATUS_PASS)
        << check.report();
}

TEST(CopyRows, AWrongOneFailsWithTheReport)
{
    EXPECT_NONFATAL_FAILURE(
        {
            plorvane::check check;
            // Whole 8-byte words only: the tail of width % 8 is lost.
            EXPECT_EQ(check.run([](const plv_source_view& s, plv_view& t) {
                copy_rows(s, t, s.width / 8 * 8);
            }),
                      PLV_STATUS_PASS)
                << check.report();
        },
        "rule: width % 8 != 0");
}

TEST(CopyRows, AnExceptionIsAFindingNotACrash)
{
    plorvane::check check;
    EXPECT_EQ(check.run([](const plv_source_view& s, plv_view& t) {
        if (s.width % 2)
            throw std::runtime_error("odd width");
        copy_rows(s, t, s.width);
    }),
              1);
    EXPECT_NE(check.report().find("tst_1_0 (aligned layout): fault: the routine threw "
                                  "std::runtime_error: odd width\n"),
              std::string::npos)
        << check.report();
}

}  // namespace
