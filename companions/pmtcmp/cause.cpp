/*
 * Explains differing pixels by trying simple causes in a fixed order and keeping the first that
 * fits. Both pictures are viewed through planes that cover the same compared area, so the tests
 * use one set of coordinates. Renumbering, shift and stride must explain the whole area and fill
 * in the result only on success. When they fail, one pass over the rows measures where the
 * differences lie, and those bounds decide between tail, head, bottom and top. The result is then
 * turned into a line of text.
 */
#include "cause.h"

#include <algorithm>
#include <vector>

namespace {

// Bounds the work of the shift and stride searches, each of which may go over the whole area for
// up to 128 candidates.
constexpr int widest = 64;  // shifts, pitches and edges searched, in columns

// The compared area of one picture, w x h, seen in place: row y starts at
// first + y * stride.
struct plane {
    int w = 0, h = 0;
    const std::uint8_t* first = nullptr;
    std::size_t stride = 0;
    const std::uint8_t* row(int y) const { return first + std::size_t(y) * stride; }
    std::uint8_t operator()(int x, int y) const { return row(y)[x]; }
    // Pixel number n, counted row after row.
    std::uint8_t nth(long long n) const { return (*this)(int(n % w), int(n / w)); }
};

// The plane points into p.pixels, so p must outlive it. The area r has to lie within placed, both
// in the same coordinates: with placed at x 10 and r at x 13, each row starts 3 pixels in. The
// stride stays the full picture width, however narrow r is.
plane cut(const picture& p, const area& placed, const area& r)
{
    return {r.width, r.height,
            p.pixels.data() + std::size_t(r.y - placed.y) * p.width + (r.x - placed.x),
            std::size_t(p.width)};
}

// Builds the map in both directions, as one direction alone would accept two expected indices
// merged into one. If 5 becomes 9 and later 7 becomes 9 too, from[9] is already 5 and the test
// fails. Equal areas pass with moved at 0, so once this returns false at least one pixel differs.
bool renumbered(const plane& e, const plane& a, cause& found)
{
    int to[256], from[256];
    std::fill(to, to + 256, -1);
    std::fill(from, from + 256, -1);
    for (int r = 0; r < e.h; ++r)
        for (int c = 0; c < e.w; ++c) {
            const int x = e(c, r), y = a(c, r);
            if ((to[x] >= 0 && to[x] != y) || (from[y] >= 0 && from[y] != x))
                return false;
            to[x] = y;
            from[y] = x;
        }
    found.kind = cause_renumbered;
    found.moved = 0;
    // Only indices that occur in the expected area count; the others still hold -1.
    for (int i = 0; i < 256; ++i)
        found.moved += to[i] >= 0 && to[i] != i;
    return true;
}

// Tries 1, -1, 2, -2 and so on, so the smallest shift that fits wins. Keeping size below the width
// leaves at least one column to compare; with none, any shift would seem to fit.
bool shifted(const plane& e, const plane& a, cause& found)
{
    for (int size = 1; size <= widest && size < e.w; ++size)
        for (const int s : {size, -size}) {
            bool fits = true;
            // Only columns with a source inside the row are compared. At width 10, s = 2 checks x
            // 0 to 7 against expected 2 to 9, and s = -2 checks x 2 to 9 against expected 0 to 7.
            for (int y = 0; y < e.h && fits; ++y)
                for (int x = std::max(0, -s); x < std::min(e.w, e.w - s) && fits; ++x)
                    fits = a(x, y) == e(x + s, y);
            if (fits) {
                found.kind = cause_shift;
                found.by = s;
                return true;
            }
        }
    return false;
}

// Treats the expected pixels as one run and asks whether the actual rows start every pitch pixels
// in it. At width 10 and pitch 12, actual (3, 1) is pixel 15, which is expected (5, 1).
bool strided(const plane& e, const plane& a, cause& found)
{
    const long long total = 1LL * e.w * e.h;
    for (int off = 1; off <= widest; ++off)
        for (const int d : {off, -off}) {
            const long long pitch = e.w + d;
            // A single row starts at pixel 0 whatever the pitch is, so it can tell nothing about
            // one.
            if (pitch < 1 || e.h < 2)
                continue;
            bool fits = true;
            for (int y = 0; y < e.h && fits; ++y)
                for (int x = 0; x < e.w && fits; ++x) {
                    const long long n = y * pitch + x;
                    // Past the last expected pixel there is nothing to compare with, so such
                    // positions count as fitting.
                    fits = n >= total || a(x, y) == e.nth(n);
                }
            if (fits) {
                found.kind = cause_stride;
                found.pitch = int(pitch);
                return true;
            }
        }
    return false;
}

// The one actual value of the differing pixels, or -1.
int one_value(const plane& e, const plane& a)
{
    int value = -1;
    for (int y = 0; y < e.h; ++y)
        for (int x = 0; x < e.w; ++x)
            if (e(x, y) != a(x, y)) {
                if (value >= 0 && a(x, y) != value)
                    return -1;
                value = a(x, y);
            }
    return value;
}

}  // namespace

cause find_cause(const picture& expected, const picture& actual, const comparison& c)
{
    cause found;
    const plane e = cut(expected, c.expected_area, c.compared);
    const plane a = cut(actual, c.actual_area, c.compared);
    if (renumbered(e, a, found) || shifted(e, a, found) || strided(e, a, found))
        return found;

    // Where the differences lie, and how many each row has: the ends of a row's
    // differences are found by its first and last mismatch, and only the
    // span between them is counted.
    int left = e.w, right = -1, top = e.h, bottom = -1;
    std::vector<int> in_row(std::size_t(e.h), 0);
    for (int y = 0; y < e.h; ++y) {
        const std::uint8_t* er = e.row(y);
        const std::uint8_t* ar = a.row(y);
        const int first = int(std::mismatch(er, er + e.w, ar).first - er);
        if (first == e.w)
            continue;
        int last = e.w - 1;
        // Needs no lower bound: the row is known to differ at first, so the loop stops there at
        // the latest.
        while (er[last] == ar[last])
            --last;
        int n = 0;
        for (int x = first; x <= last; ++x)
            n += er[x] != ar[x];
        in_row[std::size_t(y)] = n;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    const int rows = int(std::count_if(in_row.begin(), in_row.end(), [](int n) { return n; }));
    // An edge of columns is a fault of the rows when it shows in most of them;
    // an edge of rows, when its rows differ in most of their columns.
    const bool most_rows = 2 * rows >= e.h;
    bool most_columns = true;
    // Rows without differences are passed over; each of the others must differ in at least half
    // its columns. At width 9, 5 differing pixels are enough and 4 are not.
    for (int n : in_row)
        most_columns = most_columns && (n == 0 || 2 * n >= e.w);
    const int value = one_value(e, a);
    // The tests run in order, so tail wins where head would fit as well. With width 100 and left
    // at 98, the last 2 columns are named. Requiring left > 0 leaves at least one clean column;
    // otherwise the whole width would pass as a tail.
    if (most_rows && e.w - left <= widest && left > 0) {
        found = {cause_tail, 0, 0, e.w - left, 0, value, 0};
    } else if (most_rows && right < widest && right < e.w - 1) {
        // right is an index, hence the + 1: differences ending at column 2 make a head of 3
        // columns.
        found = {cause_head, 0, 0, right + 1, 0, value, 0};
    } else if (most_columns && top > 0) {
        found = {cause_bottom, 0, 0, 0, e.h - top, value, 0};
    } else if (most_columns && bottom < e.h - 1) {
        found = {cause_top, 0, 0, 0, bottom + 1, value, 0};
    }
    return found;
}

const char* cause_name(cause_kind kind)
{
    // Indexed by the enum value, so the order must follow cause_kind exactly.
    static const char* const names[] = {"renumbered", "shift",  "stride", "tail",
                                        "head",       "bottom", "top",    "other"};
    return names[kind];
}

// Only the stride text uses width, as the pitch that was expected. The value suffix is added for
// the four edge kinds alone, and only when all differing pixels hold one value.
std::string describe(const cause& c, int width)
{
    auto plural = [](int n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    const std::string all = c.value >= 0 ? ", all " + std::to_string(c.value) : "";
    const std::string name = cause_name(c.kind);
    switch (c.kind) {
    case cause_renumbered:
        return name + ": the same picture with indices renumbered one to one, " +
               plural(c.moved, "index", "indices") + " moved";
    case cause_shift:
        return name + ": each row moved by " +
               plural(c.by < 0 ? -c.by : c.by, "column", "columns") +
               (c.by > 0 ? " to the left" : " to the right") + " (actual column x holds expected " +
               "column x " + (c.by > 0 ? "+ " : "- ") + std::to_string(c.by < 0 ? -c.by : c.by) +
               ")";
    case cause_stride:
        return name + ": rows read with a pitch of " + std::to_string(c.pitch) + ", not " +
               std::to_string(width);
    case cause_tail:
    case cause_head:
    case cause_bottom:
    case cause_top: {
        const bool last = c.kind == cause_tail || c.kind == cause_bottom;
        const bool across = c.kind == cause_tail || c.kind == cause_head;
        const int n = across ? c.columns : c.rows;
        const char* unit = across ? "column" : "row";
        return name + ": only the " + (last ? "last " : "first ") +
               (n == 1 ? std::string(unit) + " differs"
                       : std::to_string(n) + " " + unit + "s differ") +
               all;
    }
    case cause_other:
        break;
    }
    return name + ": none of renumbered, shift, stride, tail, head, bottom or top accounts for "
                  "every difference";
}
