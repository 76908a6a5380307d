#include "poison.h"

#include <algorithm>
#include <cstring>

#include "packed_bits.h"

namespace {

// The block's bytes that are poison around the crop: its margins included.
const std::uint8_t* poison_start(const guarded_block& b) { return b.base - b.margin; }
const std::uint8_t* poison_end(const guarded_block& b) { return b.base + b.size + b.margin; }

// each_accessible in a rows block: its guard pages inside left out.
template <class F>
void each_accessible_in_rows(const guarded_block& b, const std::uint8_t* from,
                             const std::uint8_t* to, F&& f)
{
    const std::size_t pitch = b.row_guard_pitch, page = page_size();
    const std::uint8_t* base = b.base;
    const std::uint8_t* block_end = base + b.size;
    for (const std::uint8_t* at = from; at < to;) {
        if (at < base || at >= block_end) {  // a margin
            const std::uint8_t* stop = at < base ? std::min(to, base) : to;
            f(at, stop);
            at = stop;
            continue;
        }
        const std::size_t unit = std::size_t(at - base) / pitch;
        const std::uint8_t* guard = base + unit * pitch + (pitch - page);
        if (guard >= block_end) {  // the last unit: its guard page is the block's own
            f(at, std::min(to, block_end));
            at = std::min(to, block_end);
        } else if (at < guard) {
            const std::uint8_t* stop = std::min(to, guard);
            f(at, stop);
            at = stop;
        } else {
            at = std::min(to, base + (unit + 1) * pitch);
        }
    }
}

// Calls f(from, to) on each accessible stretch of [from, to), the guard pages
// inside a rows block left out: a crop shorter than the block leaves whole
// rows' units of it, guard pages and all, beside its own. Inline, as it is
// called for every row: a block without guard pages inside is one stretch.
template <class F>
inline void each_accessible(const guarded_block& b, const std::uint8_t* from,
                            const std::uint8_t* to, F&& f)
{
    if (b.row_guard_pitch)
        each_accessible_in_rows(b, from, to, f);
    else if (from < to)
        f(from, to);
}

// Whether every accessible byte of [from, to) holds poison.
inline bool poisoned(const guarded_block& b, const std::uint8_t* from, const std::uint8_t* to)
{
    if (!b.row_guard_pitch)
        return from >= to || all_poison(from, std::size_t(to - from), b.poison);
    bool all = true;
    each_accessible(b, from, to, [&](const std::uint8_t* f, const std::uint8_t* t) {
        all = all && all_poison(f, std::size_t(t - f), b.poison);
    });
    return all;
}

}  // namespace

// memcmp against a line of poison, at memcmp's pace.
bool all_poison(const std::uint8_t* from, std::size_t n, std::uint8_t poison)
{
    std::uint8_t line[256];
    std::memset(line, poison, sizeof line);
    for (; n >= sizeof line; n -= sizeof line, from += sizeof line)
        if (std::memcmp(from, line, sizeof line) != 0)
            return false;
    return std::memcmp(from, line, n) == 0;
}

bool find_overrun(const guarded_block& b, const placement& p, int h, plv_record& o)
{
    const std::uint8_t* first = b.base + p.lead;
    bool overran = false;
    auto note = [&](int row, int bytes) {
        if (!overran) {
            o.overrun_first_row = row;
            o.overrun_last_row = row;
            o.overrun_bytes = 0;
        }
        overran = true;
        o.overrun_first_row = std::min(o.overrun_first_row, row);
        o.overrun_last_row = std::max(o.overrun_last_row, row);
        o.overrun_bytes = std::max(o.overrun_bytes, bytes);
    };
    // Each stretch of poison looked at byte by byte only when it changed.
    const std::uint8_t *start = poison_start(b), *end_of_block = poison_end(b);
    if (!poisoned(b, start, first))
        each_accessible(b, start, first, [&](const std::uint8_t* from, const std::uint8_t* to) {
            for (const std::uint8_t* q = from; q < to; ++q)
                if (*q != b.poison)
                    note(-1, int(first - q));
        });
    // Past each row's end: its allowance is the routine's, the rest poison.
    for (int r = 0; r + 1 < h; ++r) {
        const std::uint8_t* end = first + std::size_t(r) * p.stride + p.row_bytes;
        const std::uint8_t* next = first + std::size_t(r + 1) * p.stride;
        if (poisoned(b, end + p.allowed, next))
            continue;
        each_accessible(b, end + p.allowed, next,
                        [&](const std::uint8_t* from, const std::uint8_t* to) {
                            for (const std::uint8_t* q = from; q < to; ++q)
                                if (*q != b.poison)
                                    note(p.crop_row(r, h), int(q - end + 1));
                        });
    }
    const std::uint8_t* end = first + p.span;
    if (!poisoned(b, end + p.allowed, end_of_block))
        each_accessible(b, end + p.allowed, end_of_block,
                        [&](const std::uint8_t* from, const std::uint8_t* to) {
                            for (const std::uint8_t* q = from; q < to; ++q)
                                if (*q != b.poison)
                                    note(p.bottom_up ? 0 : h,
                                         int(q - end + 1));  // past the highest row's end
                        });
    return overran;
}

void lay_out(const stored_plane* from, guarded_block& b, std::uint8_t poison, const placement& p,
             const crop& at, bool lsb_first)
{
    b.poison = poison;
    std::uint8_t* start = b.base - b.margin;
    // Poison between the rows (the guard pages aside), and the rows over
    // whole bytes, each written once; without pixels, poison there too.
    std::uint8_t* first = b.base + p.lead;
    auto fill = [&](const std::uint8_t* lo, const std::uint8_t* hi) {
        std::memset(const_cast<std::uint8_t*>(lo), poison, std::size_t(hi - lo));
    };
    each_accessible(b, start, first, fill);
    each_accessible(b, first + p.span, poison_end(b), fill);
    const int unit = from ? from->bits : 0;
    const std::size_t bits = std::size_t(at.w) * unit;
    for (int r = 0; r < at.h; ++r) {
        std::uint8_t* in_memory = first + std::size_t(r) * p.stride;
        if (r + 1 < at.h)
            each_accessible(b, in_memory + p.row_bytes, in_memory + p.stride, fill);
        std::uint8_t* row = first + p.row_offset(r, at.h);
        if (!from) {
            std::memset(row, poison, p.row_bytes);
            continue;
        }
        // The unused bits before the first pixel and after the last: poison.
        row[0] = row[p.row_bytes - 1] = poison;
        copy_bits(from->pixels.data() + std::size_t(at.y + r) * from->row_bytes,
                  std::size_t(at.x) * unit, row, std::size_t(p.first_bit), bits, lsb_first);
    }
}

bool source_as_laid(const stored_plane& from, const guarded_block& b, const placement& p,
                    const crop& at, bool lsb_first)
{
    const std::uint8_t* first = b.base + p.lead;
    if (!poisoned(b, poison_start(b), first) || !poisoned(b, first + p.span, poison_end(b)))
        return false;
    const std::size_t bits = std::size_t(at.w) * from.bits,
                      from_bit = std::size_t(at.x) * from.bits;
    const bool whole_bytes = from_bit % 8 == 0 && bits % 8 == 0;  // and so at bit 0
    const std::uint8_t* pixels = from.pixels.data() + std::size_t(at.y) * from.row_bytes;
    std::uint8_t row[64];
    for (int r = 0; r < at.h; ++r) {
        const std::uint8_t* laid = first + p.row_offset(r, at.h);
        const std::uint8_t* source = pixels + std::size_t(r) * from.row_bytes;
        if (whole_bytes) {
            if (std::memcmp(laid, source + from_bit / 8, bits / 8) != 0)
                return false;
        } else {
            // Sub-byte rows, a stretch at a time: the stretch's pixel bits
            // over poison, as lay_out left them.
            const std::size_t lo = std::size_t(p.first_bit), hi = lo + bits;
            for (std::size_t done = 0; done < p.row_bytes; done += sizeof row) {
                const std::size_t n = std::min(sizeof row, p.row_bytes - done);
                const std::size_t begin = std::max(lo, done * 8),
                                  end = std::min(hi, (done + n) * 8);
                std::memset(row, b.poison, n);
                copy_bits(source, from_bit + (begin - lo), row, begin - done * 8, end - begin,
                          lsb_first);
                if (std::memcmp(row, laid + done, n) != 0)
                    return false;
            }
        }
        const std::uint8_t* in_memory = first + std::size_t(r) * p.stride;
        if (r + 1 < at.h && !poisoned(b, in_memory + p.row_bytes, in_memory + p.stride))
            return false;
    }
    return true;
}
