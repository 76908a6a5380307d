// The pictures of a comparison whose rectangles fit: the whole compared area
// with the differences loud (for scripts, at its place), and the labelled view
// a person reads at a glance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture/compare.h"

// The compared area as RGB bytes: the expected picture dimmed (each channel c
// shown as dim_base + c / 4, in the expected palette's colours, the actual
// one's if only it has one, or as grey levels), and every pixel that differs
// in the loud colour.
inline constexpr int dim_base = 64;
inline constexpr std::uint8_t loud_colour[3] = {255, 0, 255};
std::vector<std::uint8_t> difference_picture(const picture& expected, const picture& actual,
                                             const plv_record& c);

// The view: a caption line (the pair and its cause), then the panels labelled
// "expected", "actual" and "differences" (as difference_picture draws them)
// side by side, view_gap columns apart, cut to where they differ with a margin
// of view_margin pixels, and magnified by a whole factor (nearest neighbour)
// so that the panels are up to about view_target pixels wide and
// view_target_height high, at most view_most_factor times. The words are in
// the font's cells at view_text_scale, on the background colour; the view is
// wide enough for the caption, or at least view_least_characters, up to about
// view_target.
inline constexpr int view_margin = 8, view_gap = 8, view_target = 1536, view_target_height = 1024,
                     view_most_factor = 16;
inline constexpr int view_least_side = 64;  // the cut is widened to this, for context
inline constexpr int view_text_scale = 2, view_pad = 4, view_least_characters = 40;
// A cut wider or higher than view_close_up_after, or differences within 1 to
// view_narrow columns, get a close-up strip below, labelled with its window:
// view_close_up_width x view_close_up_height around the first difference,
// magnified to about view_target wide (or the panels' width, if more).
inline constexpr int view_close_up_after = 128, view_close_up_width = 48, view_close_up_height = 24,
                     view_narrow = 3;
inline constexpr std::uint8_t view_background = 48, view_ink = 240;

struct difference_view {
    plv_area cut{};        // of the source, within the compared area
    int factor = 1;        // each pixel shown as factor x factor
    int panels_top = 0;    // the first row of the panels
    int panel_step = 0;    // from one panel's first column to the next one's
    plv_area close_up{};   // the window of the strip below, or empty
    int close_factor = 1;  // and its magnification
    int close_top = 0, close_step = 0;
    int width = 0, height = 0;      // of the view
    std::vector<std::uint8_t> rgb;  // width x height RGB pixels
};
difference_view view_of_differences(const picture& expected, const picture& actual,
                                    const plv_record& c, const std::string& caption);
