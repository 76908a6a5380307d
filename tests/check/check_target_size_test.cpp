// Targets of their own size: scaled by a ratio on each axis, rounded as the
// routine's documentation says, or with the axes exchanged. A right 2:1 box
// filter and a right rotation pass; one that sizes its target the other way
// and one that reads a row past the source's last are found on exactly the
// crops they break.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "check_support.h"
#include "crops_found.h"
#include "plorvane/check.h"

namespace {

unsigned char at(const plv_source_view* s, int x, int y)
{
    return s->pixels[std::ptrdiff_t(y) * s->stride + x];
}

// A 2:1 box filter over w / 2 x h / 2 (rounded down).
void box(const plv_source_view* s, plv_view* t, int width, int height)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            t->pixels[std::ptrdiff_t(y) * t->stride + x] =
                (unsigned char)((at(s, 2 * x, 2 * y) + at(s, 2 * x + 1, 2 * y) +
                                 at(s, 2 * x, 2 * y + 1) + at(s, 2 * x + 1, 2 * y + 1) + 2) /
                                4);
}
void box_filter(const plv_source_view* s, plv_view* t, void*) { box(s, t, t->width, t->height); }
// Sizes its output (w + 1) / 2 across, as if rounded up: past the target's
// rows where the width is odd.
void box_filter_rounded_up(const plv_source_view* s, plv_view* t, void*)
{
    box(s, t, t->width, t->height);
    if (s->width % 2)
        for (int y = 0; y < t->height; ++y)
            t->pixels[std::ptrdiff_t(y) * t->stride + t->width] = at(s, s->width - 1, 2 * y);
}
// Reads ahead to row 2y + 2 for each target row, as a filter with a tap too
// many does: past the source's last row where the height is even.
void box_filter_a_row_too_far(const plv_source_view* s, plv_view* t, void* c)
{
    box_filter(s, t, c);
    for (int y = 0; y < t->height; ++y) {
        volatile unsigned char ahead = at(s, s->width - 1, 2 * y + 2);
        (void)ahead;
    }
}

// A rotation by 90 degrees clockwise: target row y is source column y, from
// the bottom up.
void rotate_90(const plv_source_view* s, plv_view* t, void*)
{
    for (int y = 0; y < t->height; ++y)
        for (int x = 0; x < t->width; ++x)
            t->pixels[std::ptrdiff_t(y) * t->stride + x] = at(s, y, s->height - 1 - x);
}
// The same, the first column left out of every row but the first.
void rotate_90_one_short(const plv_source_view* s, plv_view* t, void* c)
{
    rotate_90(s, t, c);
    for (int y = 1; y < t->height; ++y)
        t->pixels[std::ptrdiff_t(y) * t->stride] = t->pixels[std::ptrdiff_t(y - 1) * t->stride];
}

// Fails unless its target has the size the options' scale states.
struct scale {
    int nx, dx, ny, dy, up, swap;
};
void checks_its_target_size(const plv_source_view* s, plv_view* t, void* context)
{
    const scale& k = *static_cast<const scale*>(context);
    auto size = [&](int v, int n, int d) { return (v * n + (k.up ? d - 1 : 0)) / d; };
    int w = size(s->width, k.nx, k.dx), h = size(s->height, k.ny, k.dy);
    if (k.swap)
        std::swap(w, h);
    if (t->width != w || t->height != h || t->planes[0].width != w)
        plv_check_fail(("a target of " + std::to_string(t->width) + "x" +
                        std::to_string(t->height) + ", not " + std::to_string(w) + "x" +
                        std::to_string(h))
                           .c_str());
    for (int y = 0; y < t->height; ++y)
        for (int x = 0; x < t->width; ++x)
            t->pixels[std::ptrdiff_t(y) * t->stride + x] = (unsigned char)(x + y);
}

struct size_case {
    const char* name;
    scale ratio;
    plv_routine *routine, *reference;
    std::function<bool(int w, int h)> breaks;
    const char* words;  // in the report's text, where it has findings
};

TEST(TargetSize, ScaledAndTurnedTargetsAreCheckedOnExactlyTheCropsTheyBreak)
{
    auto never = [](int, int) { return false; };
    const scale half{1, 2, 1, 2, 0, 0}, turned{1, 1, 1, 1, 0, 1};
    const size_case cases[] = {
        {"a right 2:1 box filter", half, box_filter, box_filter, never, ""},
        {"a box filter sized the other way", half, box_filter_rounded_up, box_filter,
         [](int w, int) { return w % 2 == 1; }, "overrun: poison changed after rows 0-"},
        {"a box filter a row too far", half, box_filter_a_row_too_far, box_filter,
         [](int, int h) { return h % 2 == 0; }, "fault: reading the source "},
        {"a right rotation", turned, rotate_90, rotate_90, never, ""},
        {"a rotation one column short", turned, rotate_90_one_short, rotate_90,
         [](int, int) { return true; }, "cause: head: only the first column differs"},
    };
    for (const size_case& sc : cases) {
        SCOPED_TRACE(sc.name);
        plv_options o;
        plv_default_options(&o);
        o.scale_x_num = sc.ratio.nx;
        o.scale_x_den = sc.ratio.dx;
        o.scale_y_num = sc.ratio.ny;
        o.scale_y_den = sc.ratio.dy;
        o.swap_axes = sc.ratio.swap;
        o.right_high = 3;
        o.left_high = 3;
        o.bottom_high = 3;  // odd heights and even
        o.layouts = every_check_layout;
        plv_check* c = plv_check_new(nullptr, nullptr, &o);
        const int status = plv_check_run(c, sc.routine, sc.reference, nullptr);
        ASSERT_NE(status, PLV_STATUS_TROUBLE) << plv_check_error(c);
        expect_found_exactly(c, status, [&](const plv_record& rec) {
            return sc.breaks(int(rec.expected_area.width), int(rec.expected_area.height));
        });
        const std::string text = report_of(c);
        if (*sc.words) {
            EXPECT_NE(text.find(sc.words), std::string::npos) << text.substr(0, 3000);
        }
        plv_check_free(c);
    }
}

TEST(TargetSize, TheTargetHasTheSizeTheScaleStates)
{
    const scale scales[] = {{1, 2, 1, 2, 0, 0}, {1, 2, 1, 2, 1, 0}, {3, 4, 3, 4, 0, 0},
                            {3, 4, 1, 1, 1, 0}, {2, 1, 1, 3, 0, 1}, {1, 1, 1, 1, 0, 1}};
    for (const scale& k : scales) {
        SCOPED_TRACE(std::to_string(k.nx) + ":" + std::to_string(k.dx) + " " +
                     std::to_string(k.ny) + ":" + std::to_string(k.dy) + (k.up ? " up" : "") +
                     (k.swap ? " swapped" : ""));
        plv_options o;
        plv_default_options(&o);
        o.scale_x_num = k.nx;
        o.scale_x_den = k.dx;
        o.scale_y_num = k.ny;
        o.scale_y_den = k.dy;
        o.scale_round_up = k.up;
        o.swap_axes = k.swap;
        o.layouts = every_check_layout;
        o.bottom_high = 3;
        plv_check* c = plv_check_new(nullptr, nullptr, &o);
        scale context = k;
        EXPECT_EQ(plv_check_run(c, checks_its_target_size, checks_its_target_size, &context),
                  PLV_STATUS_PASS)
            << plv_check_error(c) << report_of(c).substr(0, 2000);
        plv_check_free(c);
    }
}

TEST(TargetSize, BadScalesAndATargetWithoutAReferenceAreRefused)
{
    const struct {
        const char* name;
        std::function<void(plv_options&)> set;
        plv_routine* reference;
        const char* reason;
    } refusals[] = {
        {"a ratio past 16", [](plv_options& o) { o.scale_x_num = 17; }, copy,
         "must be 1 to 16 (0: 1)"},
        {"a rounding of 2", [](plv_options& o) { o.scale_round_up = 2; }, copy,
         "scale_round_up and swap_axes must be 0 or 1"},
        {"an empty target",
         [](plv_options& o) {
             o.scale_y_den = 16;
             o.top = 390;
             o.bottom = 0;  // 10 rows, a sixteenth rounded down
         },
         copy, "makes an empty target at the scale asked"},
        {"no reference", [](plv_options& o) { o.swap_axes = 1; }, nullptr,
         "the target is not the crop's size"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        plv_options o;
        plv_default_options(&o);
        r.set(o);
        plv_check* c = plv_check_new(nullptr, nullptr, &o);
        EXPECT_EQ(plv_check_run(c, copy, r.reference, nullptr), PLV_STATUS_TROUBLE);
        EXPECT_NE(std::string(plv_check_error(c)).find(r.reason), std::string::npos)
            << plv_check_error(c);
        plv_check_free(c);
    }
}

}  // namespace
