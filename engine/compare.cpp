#include "compare.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Where a picture lies in the source, by what its file says: at its own origin
// (a PMT's, a PNG's oFFs, or --at's for the actual), as the whole source at
// (0, 0) (a DJP), or not known (a PNG without oFFs).
enum standing { placed, source, loose };

standing standing_of(const picture& p, const placing& given)
{
    if (given.given || p.has_origin)
        return placed;
    return p.format == djp_format ? source : loose;
}

area own_area(const picture& p, const placing& given)
{
    area a{0, 0, p.width, p.height};
    if (given.given) {
        a.x = given.x;
        a.y = given.y;
    } else if (p.has_origin) {
        a.x = p.x;
        a.y = p.y;
    }
    return a;
}

bool inside(const area& part, const area& whole)
{
    return part.x >= whole.x && part.y >= whole.y && part.x + part.width <= whole.x + whole.width &&
           part.y + part.height <= whole.y + whole.height;
}

bool covers(const area& big, const area& small)
{
    return big.width >= small.width && big.height >= small.height;
}

bool same_size(const area& a, const area& b) { return a.width == b.width && a.height == b.height; }

std::string size_text(const area& a)
{
    return std::to_string(a.width) + "x" + std::to_string(a.height);
}

std::string origin_text(const area& a)
{
    return "(" + std::to_string(a.x) + ", " + std::to_string(a.y) + ")";
}

std::string span(long long from, long long to)
{
    return std::to_string(from) + "-" + std::to_string(to);
}

// Why the part, a crop, does not lie inside the whole picture, or "".
std::string outside(const area& part, const area& whole, bool part_is_expected)
{
    if (inside(part, whole))
        return "";
    return std::string(part_is_expected ? "the expected crop" : "the crop") + " covers columns " +
           span(part.x, part.x + part.width - 1) + ", rows " +
           span(part.y, part.y + part.height - 1) + ", outside the " + size_text(whole) +
           " picture";
}

// Why two rectangles that must be one are not, or "".
std::string unequal(const area& ea, const area& aa)
{
    std::string text;
    if (!same_size(ea, aa))
        text = "size " + size_text(aa) + ", not " + size_text(ea);
    if (ea.x != aa.x || ea.y != aa.y)
        text +=
            (text.empty() ? "origin " : ", origin ") + origin_text(aa) + ", not " + origin_text(ea);
    return text;
}

// Places both pictures in the source, filling c.expected_area, c.actual_area
// and c.compared, or says in c.geometry or c.no_place why they cannot be.
void place_pair(const picture& e, const picture& a, const placing& at, comparison& c)
{
    const standing es = standing_of(e, {}), as = standing_of(a, at);
    area ea = own_area(e, {}), aa = own_area(a, at);
    // A picture with no origin of its own that is the other's size lies where
    // the other does; one that covers the other is the whole source.
    const bool e_whole = es == source || (es == loose && covers(ea, aa) && !same_size(ea, aa));
    const bool a_whole = as == source || (as == loose && covers(aa, ea) && !same_size(ea, aa));
    if (es == loose && !e_whole) {
        if (!same_size(ea, aa) || as == loose) {
            if (!same_size(ea, aa))
                c.no_place = expected_unplaced;
        } else {
            ea.x = aa.x;
            ea.y = aa.y;
        }
    }
    if (as == loose && !a_whole && c.no_place == place_known) {
        if (!same_size(ea, aa))
            c.no_place = actual_unplaced;
        else if (es != loose) {
            aa.x = ea.x;
            aa.y = ea.y;
        }
    }
    if (c.no_place != place_known)
        return;
    c.expected_area = ea;
    c.actual_area = aa;
    if (e_whole && !a_whole) {
        c.geometry = outside(aa, ea, false);
        c.compared = aa;
    } else if (a_whole && !e_whole) {
        c.geometry = outside(ea, aa, true);
        c.compared = ea;
    } else {
        c.geometry = unequal(ea, aa);
        c.compared = ea;
    }
}

// The row of p at source row r, from source column x on.
const std::uint8_t* row_at(const picture& p, const area& placed, long long x, long long r)
{
    return p.pixels.data() + std::size_t(r - placed.y) * p.width + (x - placed.x);
}

void colour_of(const picture& p, int index, std::uint8_t* rgb)
{
    std::memcpy(rgb, p.palette.data() + 3 * index, 3);
}

}  // namespace

comparison compare_pictures(const picture& e, const picture& a, bool with_palette,
                            const placing& at)
{
    comparison c;
    place_pair(e, a, at, c);
    if (c.no_place != place_known || !c.geometry.empty())
        return c;
    const area &ea = c.expected_area, &aa = c.actual_area;

    if (with_palette && e.has_palette && a.has_palette) {
        for (int i = 0; i < 256; ++i)
            if (std::memcmp(e.palette.data() + 3 * i, a.palette.data() + 3 * i, 3) != 0) {
                if (c.palette_entries++ == 0) {
                    c.first_entry = i;
                    colour_of(e, i, c.expected_colour);
                    colour_of(a, i, c.actual_colour);
                }
            }
    }

    const area& r = c.compared;
    for (long long y = r.y; y < r.y + r.height; ++y) {
        const std::uint8_t* er = row_at(e, ea, r.x, y);
        const std::uint8_t* ar = row_at(a, aa, r.x, y);
        if (std::memcmp(er, ar, std::size_t(r.width)) == 0)
            continue;
        for (int i = 0; i < r.width; ++i) {
            if (er[i] == ar[i])
                continue;
            const long long x = r.x + i;
            if (c.pixels++ == 0) {
                c.first_x = c.left = c.right = x;
                c.first_y = c.top = y;
                c.expected_value = er[i];
                c.actual_value = ar[i];
            }
            c.left = std::min(c.left, x);
            c.right = std::max(c.right, x);
            c.bottom = y;
        }
    }
    return c;
}

namespace {

// Pixel (x, y) of the source as a panel shows it: the picture's own colour,
// from its palette (or the other's, or as grey levels).
void colour_at(const picture& p, const area& placed, const picture* coloured, long long x,
               long long y, std::uint8_t* rgb)
{
    const std::uint8_t v = *row_at(p, placed, x, y);
    for (int ch = 0; ch < 3; ++ch)
        rgb[ch] = coloured ? coloured->palette[3 * v + ch] : v;
}

}  // namespace

difference_view view_of_differences(const picture& e, const picture& a, const comparison& c)
{
    difference_view view;
    const area& r = c.compared;
    view.cut = r;
    if (c.pixels) {
        // The differences with a margin, widened to the least side around them,
        // all within the compared area.
        auto span = [](long long from, long long to, long long low, long long high) {
            from -= view_margin;
            to += view_margin;
            const long long more = view_least_side - (to - from + 1);
            if (more > 0) {
                from -= more / 2;
                to += more - more / 2;
            }
            if (from < low) {
                to += low - from;
                from = low;
            }
            if (to > high) {
                from -= to - high;
                to = high;
            }
            return std::pair{std::max(from, low), to};
        };
        const auto [left, right] = span(c.left, c.right, r.x, r.x + r.width - 1);
        const auto [top, bottom] = span(c.top, c.bottom, r.y, r.y + r.height - 1);
        view.cut = {left, top, int(right - left + 1), int(bottom - top + 1)};
    }
    const area& cut = view.cut;
    view.factor = std::clamp(
        std::min((view_target - 2 * view_gap) / (3 * cut.width), view_target_height / cut.height),
        1, view_most_factor);
    const int panels_width = 3 * cut.width * view.factor + 2 * view_gap;
    // A large cut shows its pattern, but not a single column's worth: a strip
    // below shows the window around the first difference, magnified.
    if (c.pixels && (cut.width > view_close_up_after || cut.height > view_close_up_after)) {
        auto around = [](long long at, int size, long long low, int extent) {
            const long long from = std::clamp(at - size / 2, low, low + extent - size);
            return from;
        };
        const int w = std::min(cut.width, view_close_up_width);
        const int h = std::min(cut.height, view_close_up_height);
        view.close_up = {around(c.first_x, w, r.x, r.width), around(c.first_y, h, r.y, r.height), w,
                         h};
        view.close_factor =
            std::clamp((panels_width - 2 * view_gap) / (3 * w), 1, view_most_factor);
    }
    const int close_width = 3 * view.close_up.width * view.close_factor + 2 * view_gap;
    view.width = std::max(panels_width, view.close_up.width ? close_width : 0);
    view.height = cut.height * view.factor +
                  (view.close_up.width ? view_gap + view.close_up.height * view.close_factor : 0);
    view.rgb.assign(std::size_t(view.width) * view.height * 3, gap_grey);

    const std::vector<std::uint8_t> differences = difference_picture(e, a, c);
    const picture* e_colours = e.has_palette ? &e : a.has_palette ? &a : nullptr;
    const picture* a_colours = a.has_palette ? &a : e_colours;
    // Draws the three panels of the window, each pixel f x f, from row top on.
    auto draw = [&](const area& window, int f, int top) {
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
    draw(cut, view.factor, 0);
    if (view.close_up.width)
        draw(view.close_up, view.close_factor, cut.height * view.factor + view_gap);
    return view;
}

std::vector<std::uint8_t> difference_picture(const picture& e, const picture& a,
                                             const comparison& c)
{
    const area &ea = c.expected_area, &aa = c.actual_area;
    const area& r = c.compared;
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
