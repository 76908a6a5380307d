// A timing: the slowest crop told apart by what truly slows it, the figures
// of a plain copy as a hand-timed loop has them, the budget's status, the
// variants side by side, and the trouble of a routine that faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "check_support.h"
#include "crops_found.h"
#include "plorvane/check.h"
#include "plorvane/check.hpp"

namespace {

// A copy four times over where the source's rows start at 1 modulo 64, as
// a split load there would slow it.
void slow_at_1(const plv_source_view* s, plv_view* t, void* c)
{
    const int times = reinterpret_cast<std::uintptr_t>(s->pixels) % 64 == 1 ? 4 : 1;
    for (int i = 0; i < times; ++i)
        copy(s, t, c);
}
// The same where they start at 1 modulo 16.
void slow_at_1_of_16(const plv_source_view* s, plv_view* t, void* c)
{
    const int times = reinterpret_cast<std::uintptr_t>(s->pixels) % 16 == 1 ? 4 : 1;
    for (int i = 0; i < times; ++i)
        copy(s, t, c);
}
// A copy a byte at a time where the width is no multiple of 32, as a
// vector loop without a tail would fall back to.
void scalar_unless_32(const plv_source_view* s, plv_view* t, void* c)
{
    if (s->width % 32 == 0)
        return copy(s, t, c);
    for (int y = 0; y < s->height; ++y) {
        const volatile unsigned char* in = s->pixels + y * s->stride;
        volatile unsigned char* out = t->pixels + y * t->stride;
        for (int x = 0; x < s->width; ++x)
            out[x] = in[x];
    }
}
void copy_thrice(const plv_source_view* s, plv_view* t, void* c)
{
    for (int i = 0; i < 3; ++i)
        copy(s, t, c);
}

plv_time_options time_options(double budget = 0)
{
    plv_time_options t;
    plv_default_time_options(&t);
    t.budget = budget;
    return t;
}

TEST(Speed, TheSlowestCropIsToldByWhatSlowsIt)
{
    const struct {
        const char* what;
        plv_routine* routine;
        std::function<void(plv_options&)> state;
        const char* words;
        std::function<bool(const plv_timing&)> slow;
    } cases[] = {
        {"a split load at 1 modulo 64", slow_at_1,
         [](plv_options& o) { o.layouts = PLV_LAYOUT_ALIGNED | PLV_LAYOUT_END; },
         ": rows starting at 1 modulo 64", [](const plv_timing& e) { return e.source_first == 1; }},
        // m 0-63: every first byte modulo 64, so that 1 modulo 16 is told
        // from 1 modulo 64.
        {"a split load at 1 modulo 64, every first byte", slow_at_1,
         [](plv_options& o) {
             o.left_high = 63;
             o.right_high = 0;
             o.layouts = PLV_LAYOUT_ALIGNED;
         },
         ": rows starting at 1 modulo 64", [](const plv_timing& e) { return e.source_first == 1; }},
        {"a split load at 1 modulo 16, every first byte", slow_at_1_of_16,
         [](plv_options& o) {
             o.left_high = 63;
             o.right_high = 0;
             o.layouts = PLV_LAYOUT_ALIGNED;
         },
         ": rows starting at 1 modulo 16",
         [](const plv_timing& e) { return e.source_first % 16 == 1; }},
        // Widths 576 to 640: 624 is a multiple of 16, not of 32; 608 of 32,
        // not of 64.
        {"a scalar path for widths not a multiple of 32", scalar_unless_32,
         [](plv_options& o) {
             o.left_high = 0;
             o.right_high = 64;
             o.layouts = PLV_LAYOUT_ALIGNED;
         },
         ": widths that are not a multiple of 32",
         [](const plv_timing& e) { return e.width % 32 != 0; }},
        // Widths 609 to 640: 640 alone a multiple of 32 and of 64.
        {"the same, widths that cannot tell 32 from 64", scalar_unless_32,
         [](plv_options& o) {
             o.left_high = 0;
             o.right_high = 31;
             o.layouts = PLV_LAYOUT_ALIGNED;
         },
         ": widths that are not a multiple of 32 (or of 64: the widths timed do not tell)",
         [](const plv_timing& e) { return e.width % 32 != 0; }},
    };
    for (const auto& k : cases)
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(k.what) + ", round " + std::to_string(round));
            plv_options o = options_at(8);
            k.state(o);
            plv_check* c = plv_check_new(nullptr, nullptr, &o);
            const plv_time_options t = time_options();
            ASSERT_EQ(plv_check_time(c, k.routine, nullptr, nullptr, &t), PLV_STATUS_PASS)
                << plv_check_error(c);
            const plv_speed* s = plv_check_speed(c);
            ASSERT_NE(s, nullptr);
            ASSERT_EQ(s->variant_count, 1u);
            const plv_speed_variant& v = s->variants[0];
            const std::string words = v.slowest_words;
            EXPECT_TRUE(words.ends_with(k.words)) << words;
            EXPECT_TRUE(k.slow(s->timings[v.slowest])) << words;
            EXPECT_FALSE(k.slow(s->timings[v.fastest])) << words;
            plv_check_free(c);
        }
}

// A hand-timed loop, run as a routine so that it copies in the buffers a
// timing lays out: the plain copy called calls times a sample, the median
// of the samples in nanoseconds a pixel.
struct hand_timing {
    int calls, samples;
    double ns = 0;
};
void hand_timed_copy(const plv_source_view* s, plv_view* t, void* context)
{
    auto* h = static_cast<hand_timing*>(context);
    std::vector<double> ns;
    for (int i = 0; i < h->samples; ++i) {
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0; n < h->calls; ++n)
            copy(s, t, nullptr);
        const auto took = std::chrono::steady_clock::now() - start;
        ns.push_back(double(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()) /
                     h->calls / (double(s->width) * s->height));
    }
    std::sort(ns.begin(), ns.end());
    h->ns = ns[ns.size() / 2];
}

TEST(Speed, APlainCopyTakesWhatAHandTimedLoopTakes)
{
    plv_options o = options_at(8);
    o.left_high = o.right_high = 0;
    o.layouts = PLV_LAYOUT_ALIGNED;
    plv_check* c = plv_check_new(nullptr, nullptr, &o);
    const plv_time_options t = time_options();
    // Rounds in turn, the median of their ratios: the machine's noise
    // falls on both alike.
    std::vector<double> ratios;
    for (int round = 0; round < 7; ++round) {
        ASSERT_EQ(plv_check_time(c, copy, nullptr, nullptr, &t), PLV_STATUS_PASS)
            << plv_check_error(c);
        const plv_timing& e = plv_check_speed(c)->timings[0];
        hand_timing hand{e.routine_calls, t.samples};
        ASSERT_EQ(plv_check_run(c, hand_timed_copy, nullptr, &hand), PLV_STATUS_PASS);
        ratios.push_back(e.routine_ns / hand.ns);
        // The reference, a plain copy of the library's own, as fast.
        EXPECT_GT(e.speedup, 0.5);
        EXPECT_LT(e.speedup, 2.0);
    }
    std::sort(ratios.begin(), ratios.end());
    EXPECT_NEAR(ratios[ratios.size() / 2], 1.0, 0.10);
    plv_check_free(c);
}

TEST(Speed, OverItsBudgetTheStatusSaysSo)
{
    const struct {
        double budget;
        int status;
        const char* words;  // in the text
    } cases[] = {
        {1.5, PLV_STATUS_FINDINGS, "  budget: over it: "},
        {10, PLV_STATUS_PASS, "  budget: within it: "},
        {0, PLV_STATUS_PASS, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.budget);
        plv_options o = options_at(8);
        o.left_high = o.right_high = 1;
        plv_check* c = plv_check_new(nullptr, nullptr, &o);
        const plv_time_options t = time_options(k.budget);
        EXPECT_EQ(plv_check_time(c, copy_thrice, nullptr, nullptr, &t), k.status)
            << plv_check_error(c);
        const plv_speed* s = plv_check_speed(c);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->variants[0].over_budget, k.status == PLV_STATUS_FINDINGS);
        EXPECT_LT(s->variants[0].speedup, 0.5);
        char* text = plv_check_speed_report(c, PLV_FORMAT_TEXT);
        ASSERT_NE(text, nullptr);
        if (*k.words)
            EXPECT_NE(std::string(text).find(k.words), std::string::npos) << text;
        else
            EXPECT_EQ(std::string(text).find("budget"), std::string::npos) << text;
        plv_free(text);
        plv_check_free(c);
    }
}

TEST(Speed, VariantsAreTimedSideBySide)
{
    plv_options o = options_at(8);
    o.left_high = o.right_high = 1;
    o.features_left_out = PLV_FEATURE_AVX512F;
    plv_check* c = plv_check_new(nullptr, nullptr, &o);
    const plv_variant variants[] = {
        {"c", copy, 0},
        {"thrice", copy_thrice, 0},
        {"avx512", copy, PLV_FEATURE_AVX512F},
    };
    const plv_time_options t = time_options();
    ASSERT_EQ(plv_check_time_variants(c, variants, 3, nullptr, nullptr, &t), PLV_STATUS_PASS)
        << plv_check_error(c);
    const plv_speed* s = plv_check_speed(c);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->variant_count, 2u);
    EXPECT_STREQ(s->variants[0].name, "c");
    EXPECT_STREQ(s->variants[1].name, "thrice");
    EXPECT_EQ(s->timing_count, 2u * 4 * 2);  // 4 crops, 2 layouts, 2 variants
    EXPECT_GT(s->variants[0].speedup, 2 * s->variants[1].speedup);
    EXPECT_NE(std::string(s->left_out).find("left out: avx512 (needs AVX-512F"), std::string::npos)
        << s->left_out;
    char* text = plv_check_speed_report(c, PLV_FORMAT_TEXT);
    ASSERT_NE(text, nullptr);
    const std::string report = text;
    plv_free(text);
    // One row a crop and layout, each variant's columns beside the other's.
    EXPECT_NE(report.find("reference  spread  c "), std::string::npos) << report;
    EXPECT_NE(report.find("thrice"), std::string::npos) << report;
    EXPECT_NE(report.find("\nthrice: "), std::string::npos) << report;
    plv_check_free(c);
}

TEST(Speed, EachFormatHasEveryTiming)
{
    plv_options o = options_at(8);
    o.left_high = o.right_high = 1;
    o.layouts = PLV_LAYOUT_ALIGNED | PLV_LAYOUT_TIGHT;
    o.stride_multiple = 4;  // the tight layout's odd widths left out
    plv_check* c = plv_check_new(nullptr, nullptr, &o);
    plv_time_options t = time_options();
    t.samples = 3;
    t.sample_us = 10;
    ASSERT_EQ(plv_check_time(c, copy, nullptr, nullptr, &t), PLV_STATUS_PASS) << plv_check_error(c);
    const plv_speed* s = plv_check_speed(c);
    ASSERT_NE(s, nullptr);
    // Widths 640, 639, 639, 638: the tight layout's strides a multiple of 4
    // at 640 alone.
    EXPECT_EQ(s->timing_count, 4u + 1u);
    EXPECT_NE(std::string(s->left_out).find("the tight layout for 3 of 4 crops"), std::string::npos)
        << s->left_out;
    auto report = [&](int format) {
        char* text = plv_check_speed_report(c, format);
        std::string out = text ? text : "";
        plv_free(text);
        return out;
    };
    const std::string csv = report(PLV_FORMAT_CSV);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), long(s->timing_count) + 1) << csv;
    EXPECT_EQ(csv.rfind("variant,crop,m,k,t,b,layout,width,", 0), 0u) << csv;
    EXPECT_NE(csv.find("\ntst,tst_1_1,1,1,5,2,aligned,638,393,"), std::string::npos) << csv;
    const std::string json = report(PLV_FORMAT_JSON);
    std::size_t crops = 0;
    for (std::size_t at = json.find("\"crop\":"); at != std::string::npos;
         at = json.find("\"crop\":", at + 1))
        ++crops;
    EXPECT_EQ(crops, s->timing_count) << json;
    const std::string html = report(PLV_FORMAT_HTML);
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    std::size_t rows = 0;  // a row a timing, and the heading's
    for (std::size_t at = html.find("<tr"); at != std::string::npos; at = html.find("<tr", at + 1))
        ++rows;
    EXPECT_EQ(rows, s->timing_count + 1) << html;
    EXPECT_NE(html.find("class=\"slowest\""), std::string::npos) << html;
    EXPECT_EQ(report(PLV_FORMAT_JUNIT), "");  // no JUnit of a timing
    plv_check_free(c);
}

// Where no reference is given the library's own plain copy stands for one:
// at every depth, bit offset and layout it copies each row's bytes and no
// byte past them, as the routine must.
TEST(Speed, ThePlainCopyStandsForTheReferenceAtEveryDepth)
{
    for (const int bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        plv_options o = options_at(bits);
        o.source_bits_per_pixel = bits;
        o.left_high = o.right_high = 3;
        o.layouts = every_check_layout;
        plv_check* c = plv_check_new(nullptr, nullptr, &o);
        plv_time_options t = time_options();
        t.samples = 3;
        t.sample_us = 10;
        EXPECT_EQ(plv_check_time(c, copy, nullptr, nullptr, &t), PLV_STATUS_PASS)
            << plv_check_error(c);
        plv_check_free(c);
    }
}

void faults_at_3(const plv_source_view* s, plv_view* t, void* c)
{
    if (s->x == 3)
        t->pixels[-4] = 0;  // the aligned layout: the guard page before the target
    copy(s, t, c);
}

TEST(Speed, ARoutineThatFaultsIsTroubleAndTheCheckKeepsItsResult)
{
    plv_options o = options_at(8);
    o.left_high = 3;
    o.right_high = 0;
    plv_check* c = plv_check_new(nullptr, nullptr, &o);
    ASSERT_EQ(plv_check_run(c, copy, nullptr, nullptr), PLV_STATUS_PASS);
    const plv_time_options t = time_options();
    EXPECT_EQ(plv_check_time(c, faults_at_3, nullptr, nullptr, &t), PLV_STATUS_TROUBLE);
    EXPECT_STREQ(plv_check_error(c),
                 "the routine faulted while timed on tst_3_0 (aligned layout): check it with "
                 "plv_check_run first");
    EXPECT_EQ(plv_check_speed(c), nullptr);
    EXPECT_NE(plv_check_result(c), nullptr);  // the check's result stays
    plv_check_free(c);
}

TEST(Speed, BadTimeOptionsAreRefused)
{
    const struct {
        std::function<void(plv_time_options&)> state;
        const char* error;
    } cases[] = {
        {[](plv_time_options& t) { t.samples = 2; }, "samples must be 3 to 1001"},
        {[](plv_time_options& t) { t.sample_us = 0; }, "sample_us must be 1 to 1000000"},
        {[](plv_time_options& t) { t.budget = 0.5; }, "budget must be 0 (none) or a factor"},
        {[](plv_time_options& t) { t.size = 3; }, "the time options' size (3)"},
    };
    for (const auto& k : cases) {
        plv_check* c = plv_check_new(nullptr, nullptr, nullptr);
        plv_time_options t = time_options();
        k.state(t);
        EXPECT_EQ(plv_check_time(c, copy, nullptr, nullptr, &t), PLV_STATUS_TROUBLE);
        EXPECT_NE(std::string(plv_check_error(c)).find(k.error), std::string::npos)
            << plv_check_error(c);
        plv_check_free(c);
    }
    plv_check* c = plv_check_new(nullptr, nullptr, nullptr);
    EXPECT_EQ(plv_check_time(c, nullptr, nullptr, nullptr, nullptr), PLV_STATUS_TROUBLE);
    EXPECT_STREQ(plv_check_error(c), "no routine to check");
    EXPECT_EQ(plv_check_time(nullptr, copy, nullptr, nullptr, nullptr), PLV_STATUS_TROUBLE);
    plv_check_free(c);
}

TEST(Speed, TheCxxCheckTimesALambda)
{
    plv_options o = options_at(8);
    o.left_high = o.right_high = 0;
    plorvane::check c(&o);
    int calls = 0;
    const plorvane::routine counted = [&](const plv_source_view& s, plv_view& t) {
        ++calls;
        copy(&s, &t, nullptr);
    };
    EXPECT_EQ(c.time(counted), PLV_STATUS_PASS) << c.error();
    ASSERT_NE(c.speed(), nullptr);
    EXPECT_EQ(c.speed()->timing_count, 2u);  // the aligned and end layouts
    // Each layout: a call to count the calls a sample, then the samples.
    const plv_timing* e = c.speed()->timings;
    EXPECT_EQ(calls, 1 + 15 * e[0].routine_calls + 1 + 15 * e[1].routine_calls);
    EXPECT_NE(c.speed_report().find("slowest: "), std::string::npos);
    // A lambda that throws is trouble, as a fault is.
    EXPECT_EQ(c.time([](const plv_source_view&, plv_view&) { throw std::runtime_error("no"); }),
              PLV_STATUS_TROUBLE);
    EXPECT_EQ(c.speed(), nullptr);
}

}  // namespace
