#include "cause.h"

#include <algorithm>
#include <vector>

namespace {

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

plane cut(const picture& p, const area& placed, const area& r)
{
    return {r.width, r.height,
            p.pixels.data() + std::size_t(r.y - placed.y) * p.width + (r.x - placed.x),
            std::size_t(p.width)};
}

// Where the differing pixels lie: each row's first and last (-1 when none),
// which columns have some, how many in all, and the rows and columns they span.
struct differences {
    std::vector<int> first, last;
    std::vector<char> in_column;
    long long count = 0;
    int rows = 0, columns = 0;
    int left = 0, right = -1, top = 0, bottom = -1;
};

differences find_differences(const plane& e, const plane& a)
{
    differences d;
    d.first.assign(std::size_t(e.h), -1);
    d.last.assign(std::size_t(e.h), -1);
    d.in_column.assign(std::size_t(e.w), 0);
    d.left = e.w;
    d.top = e.h;
    for (int y = 0; y < e.h; ++y) {
        const std::uint8_t* er = e.row(y);
        const std::uint8_t* ar = a.row(y);
        const int first = int(std::mismatch(er, er + e.w, ar).first - er);
        if (first == e.w)
            continue;
        int last = e.w - 1;
        while (er[last] == ar[last])
            --last;
        for (int x = first; x <= last; ++x)
            if (er[x] != ar[x]) {
                ++d.count;
                d.in_column[std::size_t(x)] = 1;
            }
        d.first[std::size_t(y)] = first;
        d.last[std::size_t(y)] = last;
        ++d.rows;
        d.left = std::min(d.left, first);
        d.right = std::max(d.right, last);
        d.top = std::min(d.top, y);
        d.bottom = y;
    }
    d.columns = int(std::count(d.in_column.begin(), d.in_column.end(), 1));
    return d;
}

// Calls f(x, y) for each differing pixel, row by row, while it returns true.
template <class F>
bool each_difference(const plane& e, const plane& a, const differences& d, F f)
{
    for (int y = d.top; y <= d.bottom; ++y) {
        const int first = d.first[std::size_t(y)];
        if (first < 0)
            continue;
        const std::uint8_t* er = e.row(y);
        const std::uint8_t* ar = a.row(y);
        for (int x = first; x <= d.last[std::size_t(y)]; ++x)
            if (er[x] != ar[x] && !f(x, y))
                return false;
    }
    return true;
}

// A rectangle of the compared area: columns x0 to x1 - 1, rows y0 to y1 - 1.
struct region {
    int x0, y0, x1, y1;
};

// Whether a mechanism holds over the region: source(x, y) is the expected
// value it predicts at (x, y), or -1 where its source lies outside the
// expected picture. No pixel may contradict it, neither one that differs nor
// one that is the same (a prediction is of the whole region), and it must
// predict more than half of the differing pixels, and two at least.
template <class Source>
bool predicts(const plane& e, const plane& a, const differences& d, const region& in, Source source)
{
    long long predicted = 0;
    for (int y = in.y0; y < in.y1; ++y) {
        const std::uint8_t* er = e.row(y);
        const std::uint8_t* ar = a.row(y);
        for (int x = in.x0; x < in.x1; ++x) {
            const int v = source(x, y);
            if (v < 0)
                continue;
            if (v != ar[x])
                return false;
            predicted += er[x] != ar[x];
        }
    }
    return predicted >= 2 && 2 * predicted > d.count;
}

// A one-to-one map of indices over the whole picture, each moved index shown
// by two pixels at least (or 16 differing pixels in all); how many moved, or 0.
// The differing pixels make the map; then every pixel that is the same must
// hold an index the map leaves alone, which a picture that is no renumbering
// soon shows (an index moved in one place stays in another).
int renumbered(const plane& e, const plane& a, const differences& d)
{
    if (d.count < 2)
        return 0;
    int to[256], from[256];
    long long shown[256] = {};
    std::fill(to, to + 256, -1);
    std::fill(from, from + 256, -1);
    const bool one_to_one = each_difference(e, a, d, [&](int c, int r) {
        const int x = e(c, r), y = a(c, r);
        if ((to[x] >= 0 && to[x] != y) || (from[y] >= 0 && from[y] != x))
            return false;
        to[x] = y;
        from[y] = x;
        ++shown[x];
        return true;
    });
    if (!one_to_one)
        return 0;
    bool kept[256];  // an index that may stand for itself: neither moved nor moved onto
    for (int i = 0; i < 256; ++i)
        kept[i] = to[i] < 0 && from[i] < 0;
    for (int r = 0; r < e.h; ++r) {
        const std::uint8_t* er = e.row(r);
        const std::uint8_t* ar = a.row(r);
        for (int c = 0; c < e.w; ++c)
            if (er[c] == ar[c] && !kept[er[c]])
                return 0;
    }
    int moved = 0;
    for (int i = 0; i < 256; ++i)
        if (to[i] >= 0) {
            if (shown[i] < 2 && d.count < 16)
                return 0;
            ++moved;
        }
    return moved;
}

// The smallest move of columns (a shift) or of rows, the positive first, that
// holds over the region, or 0.
int move_found(const plane& e, const plane& a, const differences& d, const region& in, bool rows)
{
    const int extent = rows ? e.h : e.w;
    for (int size = 1; size <= widest_cause && size < extent; ++size)
        for (const int by : {size, -size})
            if (predicts(e, a, d, in, [&](int x, int y) {
                    const int sx = rows ? x : x + by, sy = rows ? y + by : y;
                    return sx < 0 || sx >= e.w || sy < 0 || sy >= e.h ? -1 : int(e(sx, sy));
                }))
                return by;
    return 0;
}

// The pitch, up to 64 off the width, that the rows were read with, or 0.
// laid: the pitch of the rows in memory, in pixels (0: packed, the width);
// a pixel read from past a laid row's end (its padding) predicts nothing.
int stride_found(const plane& e, const plane& a, const differences& d, int laid)
{
    const long long in_memory = laid ? laid : e.w;
    if (e.h < 2)
        return 0;
    for (int off = laid ? 0 : 1; off <= widest_cause; ++off)
        for (const int o : {off, -off}) {
            const long long pitch = e.w + o;
            if (pitch < 1 || pitch == in_memory || (off == 0 && o < 0))
                continue;
            if (predicts(e, a, d, {0, 0, e.w, e.h}, [&](int x, int y) {
                    const long long n = y * pitch + x;
                    const long long row = n / in_memory, column = n % in_memory;
                    return row >= e.h || column >= e.w ? -1 : int(e(int(column), int(row)));
                }))
                return int(pitch);
        }
    return 0;
}

// The one actual value of the differing pixels, or -1.
int one_value(const plane& e, const plane& a, const differences& d)
{
    int value = -1;
    const bool one = each_difference(e, a, d, [&](int x, int y) {
        if (value < 0)
            value = a(x, y);
        return a(x, y) == value;
    });
    return one ? value : -1;
}

// A band at an edge: of at most 64 and less than half of extent.
bool edge_band(int band, int extent) { return band <= widest_cause && 2 * band < extent; }

}  // namespace

plv_cause find_cause(const picture& expected, const picture& actual, const comparison& c,
                     int laid_pitch)
{
    plv_cause found{};
    found.kind = PLV_CAUSE_OTHER;
    found.value = -1;
    found.predicted = -1;
    const plane e = cut(expected, c.expected_area, c.compared);
    const plane a = cut(actual, c.actual_area, c.compared);
    const differences d = find_differences(e, a);
    if (d.count == 0)
        return found;
    // A renumbering is a fact of the whole picture, and names the fault
    // better than the band its indices happen to lie in.
    if (const int moved = renumbered(e, a, d)) {
        found.kind = PLV_CAUSE_RENUMBERED;
        found.moved = moved;
        return found;
    }

    if (d.right == e.w - 1 && edge_band(e.w - d.left, e.w)) {
        found.kind = PLV_CAUSE_TAIL;
        found.columns = e.w - d.left;
    } else if (d.left == 0 && edge_band(d.right + 1, e.w)) {
        found.kind = PLV_CAUSE_HEAD;
        found.columns = d.right + 1;
    } else if (d.bottom == e.h - 1 && edge_band(e.h - d.top, e.h)) {
        found.kind = PLV_CAUSE_BOTTOM;
        found.rows = e.h - d.top;
    } else if (d.top == 0 && edge_band(d.bottom + 1, e.h)) {
        found.kind = PLV_CAUSE_TOP;
        found.rows = d.bottom + 1;
    }
    if (found.kind != PLV_CAUSE_OTHER) {
        const bool across = found.kind == PLV_CAUSE_TAIL || found.kind == PLV_CAUSE_HEAD;
        const int in = across ? d.rows : d.columns, of = across ? e.h : e.w;
        if (in < of) {
            found.in_count = in;
            found.in_of = of;
        }
        found.value = one_value(e, a, d);
        const region band = found.kind == PLV_CAUSE_TAIL     ? region{d.left, 0, e.w, e.h}
                            : found.kind == PLV_CAUSE_HEAD   ? region{0, 0, d.right + 1, e.h}
                            : found.kind == PLV_CAUSE_BOTTOM ? region{0, d.top, e.w, e.h}
                                                             : region{0, 0, e.w, d.bottom + 1};
        if (found.value < 0) {
            if (const int s = move_found(e, a, d, band, false)) {
                found.predicted = PLV_CAUSE_SHIFT;
                found.predicted_by = s;
            } else if (const int r = move_found(e, a, d, band, true)) {
                found.predicted = PLV_CAUSE_ROWS;
                found.predicted_by = r;
            }
        }
        return found;
    }

    const region whole{0, 0, e.w, e.h};
    if (const int s = move_found(e, a, d, whole, false)) {
        found.kind = PLV_CAUSE_SHIFT;
        found.by = s;
    } else if (const int pitch = stride_found(e, a, d, laid_pitch)) {
        found.kind = PLV_CAUSE_STRIDE;
        found.pitch = pitch;
        found.right_pitch = laid_pitch;
    } else if (const int r = move_found(e, a, d, whole, true)) {
        found.kind = PLV_CAUSE_ROWS;
        found.by = r;
    }
    return found;
}

const char* cause_name(int kind)
{
    static const char* const names[PLV_CAUSE_KINDS] = {"renumbered", "shift",      "stride", "rows",
                                                       "tail",       "head",       "bottom", "top",
                                                       "other",      "not written"};
    return kind >= 0 && kind < PLV_CAUSE_KINDS ? names[kind] : "other";
}

namespace {

std::string plural(int n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "x + 3" or "x - 3".
std::string plus(const char* name, int by)
{
    return std::string(name) + (by > 0 ? " + " : " - ") + std::to_string(by < 0 ? -by : by);
}

// The pixels of rows moved by by, as an edge's figure: "the row above's pixels".
std::string rows_figure(int by)
{
    const int n = by < 0 ? -by : by;
    const char* side = by < 0 ? "above" : "below";
    if (n == 1)
        return std::string("the row ") + side + "'s pixels";
    return "the pixels of " + std::to_string(n) + " rows " + side;
}

}  // namespace

std::string describe_cause(const plv_cause& c, int width)
{
    const std::string name = cause_name(c.kind);
    switch (c.kind) {
    case PLV_CAUSE_RENUMBERED:
        return name + ": the same picture with indices renumbered one to one, " +
               plural(c.moved, "index", "indices") + " moved";
    case PLV_CAUSE_SHIFT:
        return name + ": each row moved by " +
               plural(c.by < 0 ? -c.by : c.by, "column", "columns") +
               (c.by > 0 ? " to the left" : " to the right") +
               " (actual column x holds expected column " + plus("x", c.by) + ")";
    case PLV_CAUSE_STRIDE:
        if (c.right_pitch)
            return name + ": rows read with a pitch of " + std::to_string(c.pitch) +
                   " pixels, not the source's stride of " + std::to_string(c.right_pitch);
        return name + ": rows read with a pitch of " + std::to_string(c.pitch) + ", not " +
               std::to_string(width);
    case PLV_CAUSE_ROWS:
        return name + ": each column moved by " + plural(c.by < 0 ? -c.by : c.by, "row", "rows") +
               (c.by > 0 ? " up" : " down") + " (actual row y holds expected row " +
               plus("y", c.by) + ")";
    case PLV_CAUSE_TAIL:
    case PLV_CAUSE_HEAD:
    case PLV_CAUSE_BOTTOM:
    case PLV_CAUSE_TOP: {
        const bool last = c.kind == PLV_CAUSE_TAIL || c.kind == PLV_CAUSE_BOTTOM;
        const bool across = c.kind == PLV_CAUSE_TAIL || c.kind == PLV_CAUSE_HEAD;
        const int n = across ? c.columns : c.rows;
        const char* unit = across ? "column" : "row";
        std::string text =
            name + ": only the " + (last ? "last " : "first ") +
            (n == 1 ? std::string(unit) + " differs" : std::to_string(n) + " " + unit + "s differ");
        if (c.in_count)
            text += ", in " + std::to_string(c.in_count) + " of " +
                    plural(c.in_of, across ? "row" : "column", across ? "rows" : "columns");
        if (c.value >= 0)
            text += ", all " + std::to_string(c.value);
        if (c.predicted == PLV_CAUSE_SHIFT)
            text += ", shifted by " + std::to_string(c.predicted_by);
        else if (c.predicted == PLV_CAUSE_ROWS)
            text += ", " + rows_figure(c.predicted_by);
        return text;
    }
    case PLV_CAUSE_NOT_WRITTEN:
        return name + ": the differing pixels still hold the poison the target was filled with";
    default:
        break;
    }
    return name + ": no single kind accounts for every difference";
}
