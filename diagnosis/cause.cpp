#include "cause.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The compared area of one picture, w x h, seen in place: row y starts at
// first + y * stride. T: a pixel's value, a byte or up to 64 bits.
template <class T>
struct plane {
    int w = 0, h = 0;
    const T* first = nullptr;
    std::size_t stride = 0;
    const T* row(int y) const { return first + std::size_t(y) * stride; }
    T operator()(int x, int y) const { return row(y)[x]; }
};

// Where the differing pixels lie: each row's first and last (-1 when none),
// which columns have some, how many in all, and the rows and columns they span.
struct differences {
    std::vector<int> first, last;
    std::vector<char> in_column;
    long long count = 0;
    int rows = 0, columns = 0;
    int left = 0, right = -1, top = 0, bottom = -1;
};

template <class T>
differences find_differences(const plane<T>& e, const plane<T>& a)
{
    differences d;
    d.first.assign(std::size_t(e.h), -1);
    d.last.assign(std::size_t(e.h), -1);
    d.in_column.assign(std::size_t(e.w), 0);
    d.left = e.w;
    d.top = e.h;
    for (int y = 0; y < e.h; ++y) {
        const T* er = e.row(y);
        const T* ar = a.row(y);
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
template <class T, class F>
bool each_difference(const plane<T>& e, const plane<T>& a, const differences& d, F f)
{
    for (int y = d.top; y <= d.bottom; ++y) {
        const int first = d.first[std::size_t(y)];
        if (first < 0)
            continue;
        const T* er = e.row(y);
        const T* ar = a.row(y);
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

// A mechanism's prediction: the expected value at (x, y), or none where its
// source lies outside the expected picture.
struct predicted_value {
    bool known;
    std::uint64_t value;
};
constexpr predicted_value unknown{false, 0};

// How a mechanism fares over the rows y0 to y1 - 1 of columns x0 to x1 - 1:
// whether no pixel contradicts it, and how many differing pixels it predicts.
struct fit {
    bool holds = true;
    long long predicted = 0;
};

template <class T, class Source>
fit fit_over(const plane<T>& e, const plane<T>& a, const region& in, Source source)
{
    fit f;
    for (int y = in.y0; y < in.y1; ++y) {
        const T* er = e.row(y);
        const T* ar = a.row(y);
        for (int x = in.x0; x < in.x1; ++x) {
            const predicted_value v = source(x, y);
            if (!v.known)
                continue;
            if (v.value != ar[x])
                return {false, 0};
            f.predicted += er[x] != ar[x];
        }
    }
    return f;
}

// Enough of the differing pixels predicted to name a mechanism: more than
// half of them, and two at least.
bool enough(long long predicted, const differences& d)
{
    return predicted >= 2 && 2 * predicted > d.count;
}

// Whether a mechanism holds over the region: no pixel may contradict it,
// neither one that differs nor one that is the same (a prediction is of the
// whole region), and it predicts enough of the differing pixels.
template <class T, class Source>
bool predicts(const plane<T>& e, const plane<T>& a, const differences& d, const region& in,
              Source source)
{
    const fit f = fit_over(e, a, in, source);
    return f.holds && enough(f.predicted, d);
}

// A one-to-one map of indices over the whole picture, each moved index shown
// by two pixels at least (or 16 differing pixels in all); how many moved, or 0.
// The differing pixels make the map; then every pixel that is the same must
// hold an index the map leaves alone, which a picture that is no renumbering
// soon shows (an index moved in one place stays in another).
int renumbered(const plane<std::uint8_t>& e, const plane<std::uint8_t>& a, const differences& d)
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
int renumbered(const plane<std::uint64_t>&, const plane<std::uint64_t>&, const differences&)
{
    return 0;  // wide pixels are colours, not indices
}

// The mechanisms' predictions: a row moved by by columns, or by by rows.
template <class T>
auto moved_source(const plane<T>& e, int by, bool rows)
{
    return [&e, by, rows](int x, int y) {
        const int sx = rows ? x : x + by, sy = rows ? y + by : y;
        return sx < 0 || sx >= e.w || sy < 0 || sy >= e.h
                   ? unknown
                   : predicted_value{true, std::uint64_t(e(sx, sy))};
    };
}

// Rows read with a pitch from row start on (row start itself read right):
// row y >= start holds the pixels from start * in_memory + (y - start) *
// pitch on, of rows in_memory pixels apart.
template <class T>
auto strided_source(const plane<T>& e, long long pitch, long long in_memory, int start)
{
    return [&e, pitch, in_memory, start](int x, int y) {
        const long long n = start * in_memory + (y - start) * pitch + x;
        const long long row = n / in_memory, column = n % in_memory;
        return row >= e.h || column >= e.w
                   ? unknown
                   : predicted_value{true, std::uint64_t(e(int(column), int(row)))};
    };
}

// The smallest move of columns (a shift) or of rows, the positive first,
// whose prediction holds(source) accepts, or 0.
template <class T, class Holds>
int smallest_move(const plane<T>& e, bool rows, Holds holds)
{
    const int extent = rows ? e.h : e.w;
    for (int size = 1; size <= widest_cause && size < extent; ++size)
        for (const int by : {size, -size})
            if (holds(moved_source(e, by, rows)))
                return by;
    return 0;
}

// The smallest move that holds over the region.
template <class T>
int move_found(const plane<T>& e, const plane<T>& a, const differences& d, const region& in,
               bool rows)
{
    return smallest_move(e, rows, [&](auto source) { return predicts(e, a, d, in, source); });
}

// The pitches, up to 64 off the width, that rows may be read with, the
// nearest first: each calls try_pitch(pitch) until one returns true.
template <class F>
int each_pitch(int w, long long in_memory, bool laid, F try_pitch)
{
    for (int off = laid ? 0 : 1; off <= widest_cause; ++off)
        for (const int o : {off, -off}) {
            const long long pitch = w + o;
            if (pitch < 1 || pitch == in_memory || (off == 0 && o < 0))
                continue;
            if (try_pitch(pitch))
                return int(pitch);
        }
    return 0;
}

// The nearest pitch, up to 64 off the width, that rows were read with from
// row start on (counted from there) whose prediction holds(source) accepts,
// or 0. laid: the pitch of the rows in memory, in pixels (0: packed, the
// width); a pixel read from past a laid row's end (its padding) predicts
// nothing.
template <class T, class Holds>
int nearest_pitch(const plane<T>& e, int laid, int start, Holds holds)
{
    const long long in_memory = laid ? laid : e.w;
    return each_pitch(e.w, in_memory, laid != 0, [&](long long pitch) {
        return holds(strided_source(e, pitch, in_memory, start));
    });
}

// The pitch the rows were read with, over the whole picture.
template <class T>
int stride_found(const plane<T>& e, const plane<T>& a, const differences& d, int laid)
{
    if (e.h < 2)
        return 0;
    return nearest_pitch(e, laid, 0, [&](auto source) {
        return predicts(e, a, d, {0, 0, e.w, e.h}, source);
    });
}

// Whether the mechanism wholly explains every row that differs: no pixel of
// such a row contradicts it (each is predicted, or its source lies outside
// the expected picture), and it predicts enough of the differing pixels in
// all. The rows that are the same are not looked at.
template <class T, class Source>
bool explains_each_row(const plane<T>& e, const plane<T>& a, const differences& d, Source source)
{
    long long predicted = 0;
    for (int y = d.top; y <= d.bottom; ++y) {
        if (d.first[std::size_t(y)] < 0)
            continue;
        const fit f = fit_over(e, a, {0, y, e.w, y + 1}, source);
        if (!f.holds)
            return false;
        predicted += f.predicted;
    }
    return enough(predicted, d);
}

// The smallest move of columns or rows that explains each row that differs.
template <class T>
int move_by_row(const plane<T>& e, const plane<T>& a, const differences& d, bool rows)
{
    return smallest_move(e, rows, [&](auto source) { return explains_each_row(e, a, d, source); });
}

// The pitch that rows were read with from the row above the first that
// differs on, explaining each row that differs, or 0.
template <class T>
int stride_by_row(const plane<T>& e, const plane<T>& a, const differences& d, int laid)
{
    if (d.top < 1)
        return 0;
    return nearest_pitch(e, laid, d.top - 1,
                         [&](auto source) { return explains_each_row(e, a, d, source); });
}

// The rows that differ, as the simplest true description: one row or a list
// of up to four, every row from the first to the last, every row of a residue
// of the source's y (moduli 2 to 64), else their count; into r's rows
// fields. y0: the compared area's first row in the source.
void rows_of(const differences& d, int h, long long y0, plv_detail& r)
{
    std::vector<int> rows;
    for (int y = d.top; y <= d.bottom; ++y)
        if (d.first[std::size_t(y)] >= 0)
            rows.push_back(y);
    r.rows_count = int(rows.size());
    r.rows_of = h;
    const int n = r.rows_count;
    if (n >= 3 && rows.back() - rows.front() + 1 == n) {
        r.rows_kind = PLV_ROWS_RANGE;
        r.first_row = y0 + rows.front();
        r.last_row = y0 + rows.back();
        return;
    }
    for (int m = 2; n >= 2 && m <= widest_cause; ++m) {
        const int rest = int(((y0 + rows.front()) % m + m) % m);
        // Every row of the residue, from the first of them, and no other.
        const int first = int(((rest - y0) % m + m) % m);
        bool all = true;
        int at = 0;
        for (int y = first; y < h && all; y += m, ++at)
            all = at < n && rows[std::size_t(at)] == y;
        if (all && at == n) {
            r.rows_kind = PLV_ROWS_MODULUS;
            r.modulus = m;
            r.remainder = rest;
            return;
        }
    }
    if (n <= 4) {
        r.rows_kind = PLV_ROWS_LIST;
        r.list_count = n;
        for (int i = 0; i < n; ++i)
            r.list[i] = y0 + rows[std::size_t(i)];
        return;
    }
    r.rows_kind = PLV_ROWS_SOME;
}

// The one actual value of the differing pixels, or none.
template <class T>
predicted_value one_value(const plane<T>& e, const plane<T>& a, const differences& d)
{
    predicted_value one = unknown;
    const bool alone = each_difference(e, a, d, [&](int x, int y) {
        if (!one.known)
            one = {true, std::uint64_t(a(x, y))};
        return a(x, y) == one.value;
    });
    return alone ? one : unknown;
}

// A band at an edge: of at most 64 and less than half of extent.
bool edge_band(int band, int extent) { return band <= widest_cause && 2 * band < extent; }

// Whether every actual row is the expected row as far from the other edge:
// the rows in reverse order.
template <class T>
bool reversed(const plane<T>& e, const plane<T>& a)
{
    for (int y = 0; y < e.h; ++y)
        if (!std::equal(a.row(y), a.row(y) + e.w, e.row(e.h - 1 - y)))
            return false;
    return e.h > 1;
}

// The cause, into the record's cause and the detail's rows and value.
template <class T>
void cause_of(const plane<T>& e, const plane<T>& a, long long y0, int laid_pitch,
              plv_record& record, plv_detail& detail)
{
    record.has_cause = 1;
    plv_cause& found = record.cause;
    found = plv_cause{};
    found.kind = PLV_CAUSE_OTHER;
    found.value = -1;
    found.predicted = -1;
    const differences d = find_differences(e, a);
    if (d.count == 0)
        return;
    // Rows in reverse order are a fact of the whole picture too, and say
    // more than the renumbering that a picture of distinct pixels makes them.
    if (reversed(e, a)) {
        found.kind = PLV_CAUSE_ROWS;
        detail.rows_reversed = 1;
        return;
    }
    // A renumbering is a fact of the whole picture, and names the fault
    // better than the band its indices happen to lie in.
    if (const int moved = renumbered(e, a, d)) {
        found.kind = PLV_CAUSE_RENUMBERED;
        found.moved = moved;
        return;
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
        if (const predicted_value one = one_value(e, a, d); one.known) {
            // A value of 64 bits that is all ones cannot be told from none.
            detail.value = (long long)one.value;
            found.value = one.value <= 0x7FFFFFFF ? int(one.value) : -1;
        }
        const region band = found.kind == PLV_CAUSE_TAIL     ? region{d.left, 0, e.w, e.h}
                            : found.kind == PLV_CAUSE_HEAD   ? region{0, 0, d.right + 1, e.h}
                            : found.kind == PLV_CAUSE_BOTTOM ? region{0, d.top, e.w, e.h}
                                                             : region{0, 0, e.w, d.bottom + 1};
        if (detail.value < 0) {
            if (const int s = move_found(e, a, d, band, false)) {
                found.predicted = PLV_CAUSE_SHIFT;
                found.predicted_by = s;
            } else if (const int r = move_found(e, a, d, band, true)) {
                found.predicted = PLV_CAUSE_ROWS;
                found.predicted_by = r;
            }
        }
        return;
    }

    const region whole{0, 0, e.w, e.h};
    bool by_row = false;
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
    } else if (const int s = move_by_row(e, a, d, false)) {
        found.kind = PLV_CAUSE_SHIFT;
        found.by = s;
        by_row = true;
    } else if (const int pitch = stride_by_row(e, a, d, laid_pitch)) {
        found.kind = PLV_CAUSE_STRIDE;
        found.pitch = pitch;
        found.right_pitch = laid_pitch;
        by_row = true;
    } else if (const int r = move_by_row(e, a, d, true)) {
        found.kind = PLV_CAUSE_ROWS;
        found.by = r;
        by_row = true;
    }
    if (by_row && d.rows < e.h)
        rows_of(d, e.h, y0, detail);  // (a mechanism names no one value)
}

}  // namespace

void find_cause(const cause_rows& expected, const cause_rows& actual, int laid_pitch,
                plv_record& record, plv_detail& detail)
{
    find_cause_in(record.compared, expected, actual, laid_pitch, record, detail);
}

void find_cause_in(const plv_area& c, const cause_rows& expected, const cause_rows& actual,
                   int laid_pitch, plv_record& record, plv_detail& detail)
{
    cause_of(plane<std::uint8_t>{c.width, c.height, expected.first, expected.stride},
             plane<std::uint8_t>{c.width, c.height, actual.first, actual.stride}, c.y, laid_pitch,
             record, detail);
}

void find_wide_cause(const plv_area& c, const std::uint64_t* expected, const std::uint64_t* actual,
                     int laid_pitch, plv_record& record, plv_detail& detail)
{
    const int w = c.width, h = c.height;
    cause_of(plane<std::uint64_t>{w, h, expected, std::size_t(w)},
             plane<std::uint64_t>{w, h, actual, std::size_t(w)}, c.y, laid_pitch, record, detail);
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

std::string value_text(long long v, int bits)
{
    if (bits <= 8)
        return std::to_string(v);
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llx", std::min(bits, 32) / 4, (unsigned long long)v);
    return text;
}

std::string rows_text(const plv_detail& r)
{
    const std::string share =
        " (" + std::to_string(r.rows_count) + " of " + std::to_string(r.rows_of) + ")";
    switch (r.rows_kind) {
    case PLV_ROWS_RANGE:
        return ", in rows " + std::to_string(r.first_row) + "-" + std::to_string(r.last_row) +
               share;
    case PLV_ROWS_MODULUS:
        if (r.modulus == 2)
            return std::string(", in ") + (r.remainder ? "odd" : "even") + " rows" + share;
        return ", in rows where y % " + std::to_string(r.modulus) +
               " == " + std::to_string(r.remainder) + share;
    case PLV_ROWS_LIST: {
        std::string text = r.list_count == 1 ? ", in row " : ", in rows ";
        for (int i = 0; i < r.list_count; ++i)
            text += (i == 0                  ? ""
                     : i + 1 == r.list_count ? " and "
                                             : ", ") +
                    std::to_string(r.list[i]);
        return text;
    }
    case PLV_ROWS_SOME:
        return ", in " + std::to_string(r.rows_count) + " of " + std::to_string(r.rows_of) +
               " rows";
    default:
        return "";
    }
}

std::string describe_cause(const plv_cause& c, const plv_detail& detail, int width, int value_bits)
{
    const std::string name = cause_name(c.kind);
    const bool by_row = detail.rows_kind != PLV_ROWS_ALL;
    const bool one_row = detail.rows_kind == PLV_ROWS_LIST && detail.list_count == 1;
    const std::string where = rows_text(detail);
    switch (c.kind) {
    case PLV_CAUSE_RENUMBERED:
        return name + ": the same picture with indices renumbered one to one, " +
               plural(c.moved, "index", "indices") + " moved";
    case PLV_CAUSE_SHIFT: {
        const std::string columns = plural(c.by < 0 ? -c.by : c.by, "column", "columns");
        const char* side = c.by > 0 ? "left" : "right";
        if (one_row)
            return name + ": row " + std::to_string(detail.list[0]) + " moves " + side + " by " +
                   columns;
        if (by_row)
            return name + ": rows move " + side + " by " + columns + where;
        return name + ": each row moved by " + columns + " to the " + side +
               " (actual column x holds expected column " + plus("x", c.by) + ")";
    }
    case PLV_CAUSE_STRIDE:
        if (c.right_pitch)
            return name + ": rows read with a pitch of " + std::to_string(c.pitch) +
                   " pixels, not the source's stride of " + std::to_string(c.right_pitch) + where;
        return name + ": rows read with a pitch of " + std::to_string(c.pitch) + ", not " +
               std::to_string(width) + where;
    case PLV_CAUSE_ROWS: {
        if (detail.rows_reversed)
            return name + ": in reverse order (actual row y holds expected row height - 1 - y): "
                          "the picture upside down";
        if (one_row)
            return name + ": row " + std::to_string(detail.list[0]) + " holds row " +
                   std::to_string(detail.list[0] + c.by);
        const int n = c.by < 0 ? -c.by : c.by;
        if (by_row)
            return name + ": rows hold the row " + (n == 1 ? "" : std::to_string(n) + " ") +
                   (c.by > 0 ? "below" : "above") + where;
        return name + ": each column moved by " + plural(n, "row", "rows") +
               (c.by > 0 ? " up" : " down") + " (actual row y holds expected row " +
               plus("y", c.by) + ")";
    }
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
        if (detail.value >= 0)
            text += ", all " + value_text(detail.value, value_bits);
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
