// Crops in both directions: ranges of the rows dropped above (t) and below
// (b) beside m and k, every first row and every height of them run, named
// PREFIX_m_k_t_b, their rows in the records and the reports, and rules over
// y and the height.
#include <gtest/gtest.h>

#include <string>

#include "check_support.h"
#include "plorvane/check.h"

namespace {

// Drops the last row where the height is odd, as a routine that works two
// rows at a time does.
void two_rows_at_a_time(const plv_source_view* s, plv_view* t, void* c)
{
    plv_source_view even = *s;
    even.height = s->height / 2 * 2;
    copy(&even, t, c);
}

// Faults where the first row is not at a multiple of 8 in the source: a
// routine that expects whole 8-row blocks.
void writes_where_the_block_is_broken(const plv_source_view* s, plv_view* t, void* c)
{
    copy(s, t, c);
    if (s->y % 8 != 0)
        t->pixels[0] ^= 1;
}

// Reads one byte past every row's end.
void reads_past_each_row(const plv_source_view* s, plv_view* t, void* c)
{
    copy(s, t, c);
    for (int y = 0; y < s->height; ++y) {
        volatile unsigned char sink = s->pixels[std::ptrdiff_t(y) * s->stride + s->width];
        (void)sink;
    }
}

plv_options ranges(int top, int top_high, int bottom, int bottom_high)
{
    plv_options o;
    plv_default_options(&o);
    o.left_high = 1;
    o.right_high = 0;
    o.top = top;
    o.top_high = top_high;
    o.bottom = bottom;
    o.bottom_high = bottom_high;
    return o;
}

// Every first row and every bottom trim in the ranges is run, b outer, t,
// k and m inner, each crop named with its rows and carrying them; a copy
// passes on all.
TEST(CheckRows, EveryFirstRowAndHeightIsRunAndNamed)
{
    const plv_options options = ranges(4, 6, 1, 2);
    plv_check* check = plv_check_new(nullptr, nullptr, &options);
    ASSERT_EQ(plv_check_run(check, copy, nullptr, nullptr), PLV_STATUS_PASS)
        << plv_check_error(check);
    const plv_result* result = plv_check_result(check);
    ASSERT_EQ(result->record_count, 2u * 3u * 2u);
    std::size_t i = 0;
    for (int b = 1; b <= 2; ++b)
        for (int t = 4; t <= 6; ++t)
            for (int m = 0; m <= 1; ++m, ++i) {
                const plv_record& r = result->records[i];
                const plv_detail& d = *PLV_DETAIL(result, i);
                EXPECT_EQ(std::string(r.expected), "tst_" + std::to_string(m) + "_0_" +
                                                       std::to_string(t) + "_" + std::to_string(b));
                EXPECT_EQ(d.top_index, t);
                EXPECT_EQ(d.bottom_index, b);
                EXPECT_EQ(r.expected_area.y, t);
                EXPECT_EQ(r.expected_area.height, 400 - t - b);
            }
    const std::string text = report_of(check);
    EXPECT_NE(text.find("tst_m_k_5_2: left offset m across, right trim k down\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("checked: 12 crops (m 0-1, k 0, t 4-6, b 1-2), "), std::string::npos)
        << text;
    EXPECT_NE(report_of(check, PLV_FORMAT_JSON).find("\"m\":1,\"k\":0,\"t\":6,\"b\":2,"),
              std::string::npos);
    plv_check_free(check);
}

// Without a range of rows, nothing of them is said: the names, the details
// and the text as before.
TEST(CheckRows, OneRowRangeIsAsBefore)
{
    const plv_options options = ranges(5, 0, 2, 2);  // high ends at or below the low ends
    plv_check* check = plv_check_new(nullptr, nullptr, &options);
    ASSERT_EQ(plv_check_run(check, copy, nullptr, nullptr), PLV_STATUS_PASS);
    const plv_result* result = plv_check_result(check);
    ASSERT_EQ(result->record_count, 2u);
    EXPECT_STREQ(result->records[1].expected, "tst_1_0");
    EXPECT_EQ(PLV_DETAIL(result, 1)->top_index, -1);
    EXPECT_EQ(PLV_DETAIL(result, 1)->bottom_index, -1);
    EXPECT_NE(report_of(check).find("checked: 2 crops (m 0-1, k 0, rows 5-397), "),
              std::string::npos);
    EXPECT_EQ(report_of(check, PLV_FORMAT_JSON).find("\"t\":"), std::string::npos);
    plv_check_free(check);
}

// Faults of the rows are found on exactly the crops they break, and the
// set's rule names them by the crop's height or first row.
TEST(CheckRows, RulesOverTheHeightAndTheFirstRow)
{
    const struct {
        const char* what;
        plv_routine* routine;
        plv_options options;
        const char* rule;
    } cases[] = {
        {"the last row of odd heights", two_rows_at_a_time, ranges(0, 3, 0, 3),
         "rule: height % 2 == 1"},
        {"first rows off a block of 8", writes_where_the_block_is_broken, ranges(0, 9, 0, 0),
         "rule: y % 8 != 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plv_check* check = plv_check_new(nullptr, nullptr, &c.options);
        EXPECT_EQ(plv_check_run(check, c.routine, nullptr, nullptr), PLV_STATUS_FINDINGS);
        const std::string text = report_of(check);
        EXPECT_NE(text.find(c.rule), std::string::npos) << text.substr(0, 2000);
        plv_check_free(check);
    }
}

// In the rows layout a crop shorter than the block lies at its end, and a
// read past every row's end is still told row by row: every row of every
// height.
TEST(CheckRows, ShorterCropsTellTheirOwnRowsInTheRowsLayout)
{
    plv_options options = ranges(5, 5, 2, 4);
    options.layouts = PLV_LAYOUT_ROWS;
    plv_check* check = plv_check_new(nullptr, nullptr, &options);
    EXPECT_EQ(plv_check_run(check, reads_past_each_row, nullptr, nullptr), PLV_STATUS_FINDINGS);
    const plv_result* result = plv_check_result(check);
    for (std::size_t i = 0; i < result->record_count; ++i) {
        const plv_record& r = result->records[i];
        const plv_detail& d = *PLV_DETAIL(result, i);
        SCOPED_TRACE(r.expected);
        EXPECT_EQ(r.result, PLV_OUTCOME_FAULT);
        EXPECT_EQ(d.touched_rows, r.expected_area.height);
        EXPECT_EQ(d.touched_first_row, 0);
        EXPECT_EQ(d.touched_last_row, r.expected_area.height - 1);
    }
    plv_check_free(check);
}

// Ranges that leave no row, or ask for more crops than a run takes, are
// refused before anything is called.
TEST(CheckRows, RangesThatCannotBeRunAreRefused)
{
    const struct {
        plv_options options;
        const char* reason;
    } cases[] = {
        {ranges(0, 300, 0, 100), "is too small for the ranges and rows asked"},
        {[] {
             plv_options o = ranges(0, 63, 0, 63);
             o.left_high = 15;
             o.right_high = 15;
             o.top_high = 127;
             return o;
         }(),
         "ask for more than 1048576 crops"},
    };
    for (const auto& c : cases) {
        plv_check* check = plv_check_new(nullptr, nullptr, &c.options);
        EXPECT_EQ(plv_check_run(check, copy, nullptr, nullptr), PLV_STATUS_TROUBLE);
        EXPECT_NE(std::string(plv_check_error(check)).find(c.reason), std::string::npos)
            << plv_check_error(check);
        plv_check_free(check);
    }
}

}  // namespace
