#include "target_compare.h"

#include <algorithm>
#include <cstring>

#include "diagnosis/cause.h"
#include "packed_bits.h"

namespace {

// The value of pixel i of a row of bits-wide pixels whose first pixel lies at
// row bit first_bit: below 8 bits in the run's packing order, else its first
// four bytes (little-endian).
std::uint32_t pixel_value(const std::uint8_t* row, int first_bit, int i, int bits, bool lsb_first)
{
    if (bits < 8)
        return packed_pixel(row, std::size_t(first_bit) + std::size_t(i) * bits, bits, lsb_first);
    std::uint32_t v = 0;
    const std::uint8_t* p = row + std::size_t(i) * bits / 8;
    for (int b = 0; b < bits / 8 && b < 4; ++b)
        v |= std::uint32_t(p[b]) << (8 * b);
    return v;
}

// A crop's rows of tbits-wide pixels, its first pixel at row bit first_bit,
// as rows of one byte a pixel, as the cause finder reads them.
std::vector<std::uint8_t> unpacked(const std::uint8_t* first, std::size_t stride, int first_bit,
                                   const crop& at, int tbits, bool lsb_first,
                                   bool bottom_up = false)
{
    std::vector<std::uint8_t> p(std::size_t(at.w) * at.h);
    for (int r = 0; r < at.h; ++r)
        for (int i = 0; i < at.w; ++i)
            p[std::size_t(r) * at.w + i] =
                std::uint8_t(pixel_value(first + std::size_t(bottom_up ? at.h - 1 - r : r) * stride,
                                         first_bit, i, tbits, lsb_first));
    return p;
}

// A crop's rows of pixels of 16 to 64 bits, a value each (little-endian), as
// the cause finder reads wide pixels.
std::vector<std::uint64_t> wide_values(const std::uint8_t* first, std::size_t stride,
                                       const crop& at, int tbits, bool bottom_up = false)
{
    std::vector<std::uint64_t> values(std::size_t(at.w) * at.h);
    const int bytes = tbits / 8;
    for (int r = 0; r < at.h; ++r)
        for (int i = 0; i < at.w; ++i) {
            const std::uint8_t* p =
                first + std::size_t(bottom_up ? at.h - 1 - r : r) * stride + std::size_t(i) * bytes;
            std::uint64_t v = 0;
            for (int b = 0; b < bytes; ++b)
                v |= std::uint64_t(p[b]) << (8 * b);
            values[std::size_t(r) * at.w + i] = v;
        }
    return values;
}

}  // namespace

bool compare_rows(const std::uint8_t* first, const placement& tp,
                  const std::vector<std::uint8_t>& expected, const crop& at, int tbits,
                  std::uint8_t target_poison, std::uint8_t source_poison, const packing& pk,
                  plv_record& cmp)
{
    const std::size_t rb = bytes_of(at.w, tbits);  // an expected row's
    const std::size_t whole = std::size_t(at.w) * tbits / 8;
    const int last_bits = int(std::size_t(at.w) * tbits % 8);
    const std::uint8_t used = first_bits_mask(last_bits, pk.lsb_first);
    // Whether a pixel holds a poison, at its own place in its byte.
    auto poison = [&](const std::uint8_t* row, std::size_t at_bit, std::uint8_t value) {
        if (tbits >= 8)
            return std::all_of(row + at_bit / 8, row + at_bit / 8 + tbits / 8,
                               [&](std::uint8_t b) { return b == value; });
        return packed_pixel(row, at_bit, tbits, pk.lsb_first) ==
               packed_pixel(&value, at_bit % 8, tbits, pk.lsb_first);
    };
    bool all_unwritten = true;
    long long poison_pixels = 0, poison_expected = 0;  // the latter: the poison simply right
    for (int r = 0; r < at.h; ++r) {
        const std::uint8_t* got = first + tp.row_offset(r, at.h);
        const std::uint8_t* want = expected.data() + std::size_t(r) * rb;
        // Whole bytes at memcmp's pace, then the last byte's used bits; a row
        // at a bit offset read to bit 0 first.
        const std::uint8_t* row = got;
        if (tp.first_bit) {
            copy_bits(got, std::size_t(tp.first_bit), pk.line, 0, std::size_t(at.w) * tbits,
                      pk.lsb_first);
            row = pk.line;
        }
        if (std::memcmp(row, want, whole) == 0 &&
            (!last_bits || ((row[rb - 1] ^ want[rb - 1]) & used) == 0))
            continue;
        for (int i = 0; i < at.w; ++i) {
            const std::size_t at_got = std::size_t(tp.first_bit) + std::size_t(i) * tbits,
                              at_want = std::size_t(i) * tbits;
            if (tbits >= 8
                    ? std::memcmp(got + at_got / 8, want + at_want / 8, std::size_t(tbits / 8)) == 0
                    : packed_pixel(got, at_got, tbits, pk.lsb_first) ==
                          packed_pixel(want, at_want, tbits, pk.lsb_first))
                continue;
            all_unwritten = all_unwritten && poison(got, at_got, target_poison);
            poison_pixels += poison(got, at_got, source_poison);
            poison_expected += poison(want, at_want, source_poison);
            note_difference(cmp, at.x + i, at.y + r, pixel_value(want, 0, i, tbits, pk.lsb_first),
                            pixel_value(got, tp.first_bit, i, tbits, pk.lsb_first));
        }
    }
    if (poison_pixels >= 16 && poison_pixels > 4 * (poison_expected + 1))
        cmp.poison_pixels = poison_pixels;
    return all_unwritten;
}

void find_difference_cause(const std::uint8_t* first, const placement& tp,
                           const std::vector<std::uint8_t>& expected, const crop& at, int tbits,
                           bool lsb_first, bool all_unwritten, int laid_pitch, outcome& f)
{
    plv_record& r = f.record;
    const plv_area area{at.x, at.y, at.w, at.h};  // the plane's, in its units
    if (all_unwritten) {
        r.has_cause = 1;
        r.cause = plv_cause{};
        r.cause.kind = PLV_CAUSE_NOT_WRITTEN;
        r.cause.value = -1;
        r.cause.predicted = -1;
        return;
    }
    if (tbits > 64)
        return;  // causes are found on pixels of up to 64 bits
    if (tbits <= 8) {
        const std::vector<std::uint8_t> e =
            unpacked(expected.data(), bytes_of(at.w, tbits), 0, at, tbits, lsb_first);
        const std::vector<std::uint8_t> a =
            unpacked(first, tp.stride, tp.first_bit, at, tbits, lsb_first, tp.bottom_up);
        find_cause_in(area, {e.data(), std::size_t(at.w)}, {a.data(), std::size_t(at.w)},
                      laid_pitch, r, f.detail);
    } else {
        find_wide_cause(area, wide_values(expected.data(), bytes_of(at.w, tbits), at, tbits).data(),
                        wide_values(first, tp.stride, at, tbits, tp.bottom_up).data(), laid_pitch,
                        r, f.detail);
    }
}

namespace {

// Whether the rows of a laid-out plane hold want's rows (of rb bytes),
// with each unit's two halves swapped where swapped.
bool plane_holds(const std::uint8_t* first, const placement& p, const crop& area, int unit_bits,
                 const std::vector<std::uint8_t>& want, bool swapped)
{
    const std::size_t rb = bytes_of(area.w, unit_bits), half = std::size_t(unit_bits / 16);
    if (want.size() != rb * std::size_t(area.h) || unit_bits % 8 != 0)
        return false;
    for (int r = 0; r < area.h; ++r) {
        const std::uint8_t* got = first + p.row_offset(r, area.h);
        const std::uint8_t* row = want.data() + std::size_t(r) * rb;
        if (!swapped) {
            if (std::memcmp(got, row, rb) != 0)
                return false;
            continue;
        }
        for (std::size_t u = 0; u < rb; u += 2 * half)
            if (std::memcmp(got + u, row + u + half, half) != 0 ||
                std::memcmp(got + u + half, row + u, half) != 0)
                return false;
    }
    return true;
}

}  // namespace

void name_plane_difference(const plv_check& c, const buffers& b, const laid_crop& laid, int first,
                           const crop& at, outcome& f)
{
    const format_spec& tf = c.target_format;
    const plane_spec& s = tf.plane[first];
    const crop& area = laid.target_area[first];
    const std::uint8_t* rows = b.target[first].base + laid.target[first].lead;
    plv_detail& d = f.detail;
    const plv_record& r = f.record;
    for (int j = 0; j < laid.target_planes; ++j)
        if (j != first && tf.plane[j].unit_bits == s.unit_bits && laid.target_area[j].w == area.w &&
            laid.target_area[j].h == area.h &&
            plane_holds(rows, laid.target[first], area, s.unit_bits, c.expected[j], false)) {
            d.differs_holds_kind = 1;
            d.differs_plane_holds = tf.plane[j].name;
            return;
        }
    // A plane of pairs ("UV"), each written the other way round ("VU").
    if (s.unit_bits == 2 * s.sample_bits &&
        plane_holds(rows, laid.target[first], area, s.unit_bits, c.expected[first], true)) {
        d.differs_holds_kind = 2;
        d.differs_plane_holds = s.name[0] == 'U' ? "VU" : "UV";
        return;
    }
    // Only the last column (row), from its first row (column) to its last:
    // a pixel of it may hold by chance what the reference made.
    const long long last_x = area.x + area.w - 1, last_y = area.y + area.h - 1;
    if (s.across == 2 && at.w % 2 == 1 && r.left == last_x && r.right == last_x &&
        r.top == area.y && r.bottom == last_y)
        d.chroma_rounding = 1;
    else if (s.down == 2 && at.h % 2 == 1 && r.top == last_y && r.bottom == last_y &&
             r.left == area.x && r.right == last_x)
        d.chroma_rounding = 2;
}
