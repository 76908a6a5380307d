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

plv_area own_area(const picture& p, const placing& given)
{
    plv_area a{0, 0, p.width, p.height};
    if (given.given) {
        a.x = given.x;
        a.y = given.y;
    } else if (p.has_origin) {
        a.x = p.x;
        a.y = p.y;
    }
    return a;
}

bool inside(const plv_area& part, const plv_area& whole)
{
    return part.x >= whole.x && part.y >= whole.y && part.x + part.width <= whole.x + whole.width &&
           part.y + part.height <= whole.y + whole.height;
}

bool covers(const plv_area& big, const plv_area& small)
{
    return big.width >= small.width && big.height >= small.height;
}

bool same_size(const plv_area& a, const plv_area& b)
{
    return a.width == b.width && a.height == b.height;
}

std::string size_text(const plv_area& a)
{
    return std::to_string(a.width) + "x" + std::to_string(a.height);
}

std::string origin_text(const plv_area& a)
{
    return "(" + std::to_string(a.x) + ", " + std::to_string(a.y) + ")";
}

std::string span(long long from, long long to)
{
    return std::to_string(from) + "-" + std::to_string(to);
}

// Why the part, a crop, does not lie inside the whole picture, or "".
std::string outside(const plv_area& part, const plv_area& whole, bool part_is_expected)
{
    if (inside(part, whole))
        return "";
    return std::string(part_is_expected ? "the expected crop" : "the crop") + " covers columns " +
           span(part.x, part.x + part.width - 1) + ", rows " +
           span(part.y, part.y + part.height - 1) + ", outside the " + size_text(whole) +
           " picture";
}

// Why two rectangles that must be one are not, or "".
std::string unequal(const plv_area& ea, const plv_area& aa)
{
    std::string text;
    if (!same_size(ea, aa))
        text = "size " + size_text(aa) + ", not " + size_text(ea);
    if (ea.x != aa.x || ea.y != aa.y)
        text +=
            (text.empty() ? "origin " : ", origin ") + origin_text(aa) + ", not " + origin_text(ea);
    return text;
}

// Places both pictures in the source, filling the record's expected_area,
// actual_area and compared, or says in o.geometry, or returns, why they
// cannot be.
placing_trouble place_pair(const picture& e, const picture& a, const placing& at, outcome& o)
{
    const standing es = standing_of(e, {}), as = standing_of(a, at);
    plv_area ea = own_area(e, {}), aa = own_area(a, at);
    placing_trouble no_place = place_known;
    // A picture with no origin of its own that is the other's size lies where
    // the other does; one that covers the other is the whole source.
    const bool e_whole = es == source || (es == loose && covers(ea, aa) && !same_size(ea, aa));
    const bool a_whole = as == source || (as == loose && covers(aa, ea) && !same_size(ea, aa));
    if (es == loose && !e_whole) {
        if (!same_size(ea, aa) || as == loose) {
            if (!same_size(ea, aa))
                no_place = expected_unplaced;
        } else {
            ea.x = aa.x;
            ea.y = aa.y;
        }
    }
    if (as == loose && !a_whole && no_place == place_known) {
        if (!same_size(ea, aa))
            no_place = actual_unplaced;
        else if (es != loose) {
            aa.x = ea.x;
            aa.y = ea.y;
        }
    }
    if (no_place != place_known)
        return no_place;
    plv_record& r = o.record;
    r.expected_area = ea;
    r.actual_area = aa;
    if (e_whole && !a_whole) {
        o.geometry = outside(aa, ea, false);
        r.compared = aa;
    } else if (a_whole && !e_whole) {
        o.geometry = outside(ea, aa, true);
        r.compared = ea;
    } else {
        o.geometry = unequal(ea, aa);
        r.compared = ea;
    }
    return place_known;
}

void colour_of(const picture& p, int index, std::uint8_t* rgb)
{
    std::memcpy(rgb, p.palette.data() + 3 * index, 3);
}

}  // namespace

const std::uint8_t* row_at(const picture& p, const plv_area& placed, long long x, long long r)
{
    return p.pixels.data() + std::size_t(r - placed.y) * p.width + (x - placed.x);
}

placing_trouble compare_pictures(const picture& e, const picture& a, bool with_palette, outcome& o,
                                 const placing& at)
{
    if (const placing_trouble trouble = place_pair(e, a, at, o); trouble != place_known)
        return trouble;
    if (!o.geometry.empty())
        return place_known;
    plv_record& c = o.record;
    const plv_area &ea = c.expected_area, &aa = c.actual_area;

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

    // A PMT's fixed fields against the expected PMT's, or against the
    // format's where the expected picture is of another format.
    if (a.has_fixed_fields) {
        plv_detail& d = o.detail;
        const std::uint8_t* want = e.has_fixed_fields ? e.fixed_fields : standard_fixed_fields();
        for (std::size_t i = 0; i < sizeof a.fixed_fields; ++i)
            if (want[i] != a.fixed_fields[i] && d.header_bytes++ == 0) {
                d.header_first = int(pmt_zero_words_at + i);
                d.header_expected = want[i];
                d.header_actual = a.fixed_fields[i];
            }
    }

    const plv_area& r = c.compared;
    for (long long y = r.y; y < r.y + r.height; ++y) {
        const std::uint8_t* er = row_at(e, ea, r.x, y);
        const std::uint8_t* ar = row_at(a, aa, r.x, y);
        if (std::memcmp(er, ar, std::size_t(r.width)) == 0)
            continue;
        for (int i = 0; i < r.width; ++i)
            if (er[i] != ar[i])
                note_difference(c, r.x + i, y, er[i], ar[i]);
    }
    return place_known;
}
