#include "blind_spots.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int widest_vector = 64;  // columns past a crop's edge that a fault may reach
constexpr std::size_t most_notes = 4;

std::string columns_text(int first, int last)
{
    return first == last ? "column " + std::to_string(first)
                         : "columns " + std::to_string(first) + "-" + std::to_string(last);
}

}  // namespace

std::vector<std::string> blind_spots(const picture& p, const crop_extent& crops)
{
    const int first_row = crops.top, last_row = p.height - 1 - crops.bottom;
    if (p.width < 2 || first_row > last_row)
        return {};
    // The columns looked at: where the crops begin, and where they end.
    std::vector<bool> looked(std::size_t(p.width), false);
    for (int c = crops.left_low; c <= std::min(p.width - 1, crops.left_high + widest_vector); ++c)
        looked[std::size_t(c)] = true;
    for (int c = std::max(0, p.width - 1 - crops.right_high - widest_vector);
         c <= p.width - 1 - crops.right_low; ++c)
        looked[std::size_t(c)] = true;

    auto at = [&](int row, int col) { return p.pixels[std::size_t(row) * p.width + col]; };
    // For each column looked at: its one value down the rows, or -1; and
    // whether it equals the next column in every row.
    std::vector<int> one_value(std::size_t(p.width), -1);
    std::vector<bool> as_next(std::size_t(p.width), false);
    for (int c = 0; c < p.width; ++c) {
        if (!looked[std::size_t(c)])
            continue;
        bool constant = true, equal = c + 1 < p.width;
        for (int r = first_row; r <= last_row && (constant || equal); ++r) {
            constant = constant && at(r, c) == at(first_row, c);
            equal = equal && at(r, c) == at(r, c + 1);
        }
        // Down a single row every column holds one value: nothing to say.
        if (constant && last_row > first_row)
            one_value[std::size_t(c)] = at(first_row, c);
        as_next[std::size_t(c)] = equal;
    }

    // One-value bands first: they hide a whole class of faults (any head or
    // tail filled with the value), so none is left out for a neighbour's note.
    std::vector<std::string> bands, neighbours;
    for (int c = 0; c < p.width;) {
        const int v = one_value[std::size_t(c)];
        int end = c;
        if (v >= 0) {
            while (end + 1 < p.width && one_value[std::size_t(end + 1)] == v)
                ++end;
            bands.push_back(columns_text(c, end) + (c == end ? " holds" : " hold") +
                            " one value, " + std::to_string(v) +
                            ", in every row the crops cover: a head or tail filled with " +
                            std::to_string(v) + " there would go unseen");
        } else if (as_next[std::size_t(c)] && one_value[std::size_t(c + 1)] < 0) {
            while (end + 1 < p.width && as_next[std::size_t(end + 1)] &&
                   one_value[std::size_t(end + 1)] < 0 && one_value[std::size_t(end + 2)] < 0)
                ++end;
            neighbours.push_back(columns_text(c, end + 1) +
                                 (c == end ? " are equal" : " each equal the next") +
                                 " in every row the crops cover: a pixel taken from its "
                                 "neighbour there would go unseen");
        }
        c = end + 1;
    }
    std::vector<std::string> notes = bands;
    std::size_t more = 0;
    for (const std::string& n : neighbours) {
        if (notes.size() < most_notes)
            notes.push_back(n);
        else
            ++more;
    }
    if (more)
        notes.push_back("and " + std::to_string(more) + " more such places");
    if (!notes.empty())
        notes.back() += "; pmtsample makes a picture that shows every such fault";
    return notes;
}
