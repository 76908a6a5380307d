#include "difference_view.h"

#include <algorithm>
#include <utility>

#include "bitmap_font.h"

namespace {

// Pixel (x, y) of the source as a panel shows it: the picture's own colour,
// from its palette (or the other's, or as grey levels).
void colour_at(const picture& p, const plv_area& placed, const picture* coloured, long long x,
               long long y, std::uint8_t* rgb)
{
    const std::uint8_t v = *row_at(p, placed, x, y);
    for (int ch = 0; ch < 3; ++ch)
        rgb[ch] = coloured ? coloured->palette[3 * v + ch] : v;
}

constexpr int text_line = cell_height * view_text_scale, text_cell = cell_width * view_text_scale;
constexpr std::uint8_t ink[3] = {view_ink, view_ink, view_ink};

// The differences with a margin, widened to the least side around them, all
// within low to high.
std::pair<long long, long long> span(long long from, long long to, long long low, long long high)
{
    from -= view_margin;
    to += view_margin;
    // Both ends are inclusive, hence the + 1. An odd shortfall puts the extra one at the far end:
    // of 5 missing, 2 go before and 3 after.
    const long long more = view_least_side - (to - from + 1);
    if (more > 0) {
        from -= more / 2;
        to += more - more / 2;
    }
    // A window past an edge is shifted, not clipped, so that it keeps its size. If the range is
    // shorter than the window, the second shift goes below low again and the final max cuts it: -3
    // to 12 within 0 to 9 becomes 0 to 15, then -6 to 9, then 0 to 9.
    if (from < low) {
        to += low - from;
        from = low;
    }
    if (to > high) {
        from -= to - high;
        to = high;
    }
    return {std::max(from, low), to};
}

}  // namespace

difference_view view_of_differences(const picture& e, const picture& a, const plv_record& c,
                                    const std::string& caption)
{
    difference_view view;
    const plv_area& r = c.compared;
    view.cut = r;
    if (c.pixels) {
        const auto [left, right] = span(c.left, c.right, r.x, r.x + r.width - 1);
        const auto [top, bottom] = span(c.top, c.bottom, r.y, r.y + r.height - 1);
        view.cut = {left, top, int(right - left + 1), int(bottom - top + 1)};
    }
    const plv_area& cut = view.cut;
    view.factor = std::clamp(
        std::min((view_target - 2 * view_gap) / (3 * cut.width), view_target_height / cut.height),
        1, view_most_factor);
    view.panel_step = cut.width * view.factor + view_gap;
    const int panels_width = 3 * cut.width * view.factor + 2 * view_gap;
    // The caption, the window's line, the panels' labels, the panels.
    view.panels_top = view_pad + 3 * (text_line + view_pad);
    const int panels_bottom = view.panels_top + cut.height * view.factor;
    // A large cut shows its pattern, but not a single column's worth, and a
    // fault of a column or three is a thin line at any size: a strip below
    // shows the window around the first difference, magnified.
    const int w = std::min(cut.width, view_close_up_width);
    const int h = std::min(cut.height, view_close_up_height);
    const bool narrow =
        c.pixels && c.right - c.left < view_narrow && (w < cut.width || h < cut.height);
    if (c.pixels &&
        (cut.width > view_close_up_after || cut.height > view_close_up_after || narrow)) {
        auto around = [](long long at, int size, long long low, int extent) {
            return std::clamp(at - size / 2, low, low + extent - size);
        };
        view.close_up = {around(c.first_x, w, r.x, r.width), around(c.first_y, h, r.y, r.height), w,
                         h};
        view.close_factor = std::clamp(
            (std::max(panels_width, view_target) - 2 * view_gap) / (3 * w), 1, view_most_factor);
        view.close_step = w * view.close_factor + view_gap;
        view.close_top = panels_bottom + view_gap + text_line + view_pad;
    }
    const int close_width = 3 * view.close_up.width * view.close_factor + 2 * view_gap;
    const int characters =
        std::clamp(int(caption.size()), view_least_characters, view_target / text_cell - 1);
    view.width = std::max({panels_width, view.close_up.width ? close_width : 0,
                           characters * text_cell + 2 * view_pad});
    view.height = view.close_up.width ? view.close_top + view.close_up.height * view.close_factor
                                      : panels_bottom;
    view.rgb.assign(std::size_t(view.width) * view.height * 3, view_background);

    const std::vector<std::uint8_t> differences = difference_picture(e, a, c);
    const picture* e_colours = e.has_palette ? &e : a.has_palette ? &a : nullptr;
    const picture* a_colours = a.has_palette ? &a : e_colours;
    // Draws the three panels of the window, each pixel f x f, from row top on.
    auto draw = [&](const plv_area& window, int f, int top) {
        for (int y = 0; y < window.height; ++y)
            for (int x = 0; x < window.width; ++x) {
                const long long sx = window.x + x, sy = window.y + y;
                std::uint8_t panels[3][3];
                colour_at(e, c.expected_area, e_colours, sx, sy, panels[0]);
                colour_at(a, c.actual_area, a_colours, sx, sy, panels[1]);
                const std::size_t at =
                    (std::size_t(sy - r.y) * r.width + std::size_t(sx - r.x)) * 3;
                std::copy_n(differences.data() + at, 3, panels[2]);
                for (int p = 0; p < 3; ++p)
                    for (int dy = 0; dy < f; ++dy) {
                        std::uint8_t* out =
                            view.rgb.data() +
                            (std::size_t(top + y * f + dy) * view.width +
                             std::size_t(p * (window.width * f + view_gap) + x * f)) *
                                3;
                        for (int dx = 0; dx < f; ++dx)
                            std::copy_n(panels[p], 3, out + 3 * dx);
                    }
            }
    };
    auto text = [&](int x, int y, const std::string& words, int space) {
        draw_text(view.rgb.data(), view.width, view.height, x, y,
                  fit_text(words, std::max(space, 0) / text_cell), view_text_scale, ink);
    };
    text(view_pad, view_pad, caption, view.width - 2 * view_pad);
    // What the panels show, as the close-up says its own.
    auto window_words = [](const char* what, const plv_area& w, int factor) {
        return std::string(what) + ": columns " + std::to_string(w.x) + "-" +
               std::to_string(w.x + w.width - 1) + ", rows " + std::to_string(w.y) + "-" +
               std::to_string(w.y + w.height - 1) + ", " + std::to_string(factor) +
               (factor == 1 ? " time" : " times");
    };
    text(view_pad, view_pad + text_line + view_pad, window_words("window", cut, view.factor),
         view.width - 2 * view_pad);
    const char* labels[3] = {"expected", "actual", "differences"};
    for (int p = 0; p < 3; ++p)
        text(p * view.panel_step, view.panels_top - view_pad - text_line, labels[p],
             p < 2 ? view.panel_step - view_gap : view.width - p * view.panel_step);
    draw(cut, view.factor, view.panels_top);
    if (view.close_up.width) {
        const plv_area& z = view.close_up;
        text(0, view.close_top - view_pad - text_line,
             window_words("close-up", z, view.close_factor), view.width);
        draw(z, view.close_factor, view.close_top);
    }
    return view;
}

std::vector<std::uint8_t> difference_picture(const picture& e, const picture& a,
                                             const plv_record& c)
{
    const plv_area &ea = c.expected_area, &aa = c.actual_area;
    const plv_area& r = c.compared;
    const picture* coloured = e.has_palette ? &e : a.has_palette ? &a : nullptr;
    std::vector<std::uint8_t> rgb;
    rgb.reserve(std::size_t(r.width) * r.height * 3);
    for (long long y = r.y; y < r.y + r.height; ++y) {
        const std::uint8_t* er = row_at(e, ea, r.x, y);
        const std::uint8_t* ar = row_at(a, aa, r.x, y);
        for (int i = 0; i < r.width; ++i) {
            if (er[i] != ar[i]) {
                rgb.insert(rgb.end(), loud_colour, loud_colour + 3);
                continue;
            }
            for (int ch = 0; ch < 3; ++ch) {
                const int level = coloured ? coloured->palette[3 * er[i] + ch] : er[i];
                rgb.push_back(std::uint8_t(dim_base + level / 4));
            }
        }
    }
    return rgb;
}
