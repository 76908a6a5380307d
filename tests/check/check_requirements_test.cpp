// A routine's requirements stated: a call whose buffers do not meet them is
// not made, the result says which layouts were left out, for how many crops
// and why, and a crop whose every call was left out is missing, never the
// same.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "check_support.h"
#include "crops_found.h"
#include "plorvane/check.h"

namespace {

// A copy that fails its call where its buffers are not as it requires.
void needs_stride_of_4(const plv_source_view* s, plv_view* t, void* c)
{
    if (s->stride % 4 || t->stride % 4)
        plv_check_fail("a stride that is no multiple of 4");
    copy(s, t, c);
}
void needs_positive_stride(const plv_source_view* s, plv_view* t, void* c)
{
    if (s->stride < 0 || t->stride < 0)
        plv_check_fail("a negative stride");
    copy(s, t, c);
}
void needs_rows_at_16(const plv_source_view* s, plv_view* t, void* c)
{
    for (int y = 0; y < s->height; ++y)
        if (reinterpret_cast<std::uintptr_t>(s->pixels + y * s->stride) % 16 ||
            reinterpret_cast<std::uintptr_t>(t->pixels + y * t->stride) % 16)
            plv_check_fail("a row that does not start at a multiple of 16");
    copy(s, t, c);
}

TEST(Requirements, CallsThatDoNotMeetThemAreLeftOutAndSaidSo)
{
    const struct {
        const char* what;
        plv_routine* routine;
        std::function<void(plv_options&)> state;
        int status;
        const char* checked;
    } cases[] = {
        {"a stride that is a multiple of 4", needs_stride_of_4,
         [](plv_options& o) { o.stride_multiple = 4; }, PLV_STATUS_PASS,
         "; left out by the routine's requirements: the tight layout for 48 of 64 crops (a "
         "stride that is a multiple of 4), the odd layout for every crop (a stride that is a "
         "multiple of 4)"},
        {"no negative stride", needs_positive_stride, [](plv_options& o) { o.positive_stride = 1; },
         PLV_STATUS_PASS,
         "; left out by the routine's requirements: the bottom-up layout for every crop (no "
         "negative stride)"},
        {"unstated, the same routines fail", needs_stride_of_4, [](plv_options&) {},
         PLV_STATUS_FINDINGS, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        plv_options o = options_at(8);
        o.layouts = every_check_layout;
        k.state(o);
        plv_check* c = plv_check_new(nullptr, nullptr, &o);
        EXPECT_EQ(plv_check_run(c, k.routine, nullptr, nullptr), k.status) << report_of(c);
        const plv_result* r = plv_check_result(c);
        ASSERT_NE(r, nullptr) << plv_check_error(c);
        const std::string checked = r->checked;
        if (*k.checked)
            EXPECT_NE(checked.find(k.checked), std::string::npos) << checked;
        else
            EXPECT_EQ(checked.find("left out"), std::string::npos) << checked;
        plv_check_free(c);
    }
}

TEST(Requirements, ACropWhoseEveryCallIsLeftOutIsMissingNotTheSame)
{
    // Rows at multiples of 16 in the aligned layout alone: crops at m = 0 run
    // (their rows start at 0 modulo 64, the stride a multiple of 64), every
    // other crop is left out whole.
    plv_options o = options_at(8);
    o.row_alignment = 16;
    o.layouts = PLV_LAYOUT_ALIGNED;
    plv_check* c = plv_check_new(nullptr, nullptr, &o);
    const int status = plv_check_run(c, needs_rows_at_16, nullptr, nullptr);
    const plv_result* r = plv_check_result(c);
    ASSERT_NE(r, nullptr) << plv_check_error(c);
    for (std::size_t i = 0; i < r->record_count; ++i) {
        const plv_record& rec = r->records[i];
        EXPECT_EQ(rec.result, rec.m == 0 ? PLV_OUTCOME_SAME : PLV_OUTCOME_MISSING) << rec.expected;
    }
    EXPECT_EQ(status, PLV_STATUS_FINDINGS);  // never a pass: 56 crops were not checked
    const std::string text = report_of(c);
    EXPECT_NE(text.find("tst_1_0: missing: every call left out: the routine requires rows that "
                        "start at multiples of 16 bytes"),
              std::string::npos)
        << text;
    plv_check_free(c);
}

TEST(Requirements, BadRequirementsAreRefused)
{
    for (const auto& [set, reason] : {std::pair<std::function<void(plv_options&)>, const char*>{
                                          [](plv_options& o) { o.stride_multiple = 4097; },
                                          "stride_multiple and row_alignment must be 0 to 4096"},
                                      {[](plv_options& o) { o.row_alignment = -1; },
                                       "stride_multiple and row_alignment must be 0 to 4096"},
                                      {[](plv_options& o) { o.positive_stride = 2; },
                                       "positive_stride and wide_strides must be 0 or 1"},
                                      {[](plv_options& o) { o.wide_strides = -1; },
                                       "positive_stride and wide_strides must be 0 or 1"}}) {
        SCOPED_TRACE(reason);
        plv_options o = options_at(8);
        set(o);
        plv_check* c = plv_check_new(nullptr, nullptr, &o);
        EXPECT_EQ(plv_check_run(c, copy, nullptr, nullptr), PLV_STATUS_TROUBLE);
        EXPECT_STREQ(plv_check_error(c), reason);
        plv_check_free(c);
    }
}

// A stride past an int's range is never given unless asked for: a picture
// whose rows would lie so far apart is refused before a byte of it is read
// (the one given here has a byte of pixels), and with wide_strides not.
TEST(Requirements, AStridePastAnIntIsRefusedUnlessWideStridesAreAskedFor)
{
    const unsigned char byte = 0;
    // 1 << 28 pixels of 64 bits: rows of 2 GiB.
    const plv_source_view huge = source_view(&byte, std::ptrdiff_t(1) << 31, 1 << 28, 1, 64);
    plv_options o = options_at(64);
    o.top = o.bottom = 0;
    plv_check* c = plv_check_new(&huge, nullptr, &o);
    EXPECT_EQ(plv_check_run(c, copy, nullptr, nullptr), PLV_STATUS_TROUBLE);
    EXPECT_NE(std::string(plv_check_error(c))
                  .find("more than an int stride holds (2147483647): "
                        "set wide_strides to give such strides"),
              std::string::npos)
        << plv_check_error(c);
    plv_check_free(c);
    // Below the bound, the same picture's kind runs: rows of 16 KiB.
    std::vector<unsigned char> row(std::size_t(1) << 14);
    const plv_source_view small = source_view(row.data(), 1 << 14, 1 << 11, 1, 64);
    c = plv_check_new(&small, nullptr, &o);
    EXPECT_EQ(plv_check_run(c, copy, nullptr, nullptr), PLV_STATUS_PASS) << plv_check_error(c);
    plv_check_free(c);
}

}  // namespace
