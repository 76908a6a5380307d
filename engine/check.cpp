// The in-process check (plorvane/check.h): each crop laid out in guarded,
// poisoned buffers, the routine run in each layout and judged against the
// reference's output, the findings made into the one result.
#include "plorvane/check.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cause.h"
#include "compare.h"
#include "guard_pages.h"
#include "reports.h"
#include "result_builder.h"
#include "sample/sample_picture.h"

// The state behind the C handle: the options, a private packed copy of the picture, and what the
// last run left. problem is settled once, at creation, and makes each later run return 2.
// options.name points into name, so a copy or move of this struct would have to set that pointer
// again.
struct plv_check {
    plv_options options{};
    std::string name;
    std::string problem;  // why the options or the picture are refused
    std::string error;    // the last run's trouble
    int width = 0, height = 0, bits = 8;
    std::size_t row_bytes = 0;
    std::vector<std::uint8_t> pixels;  // packed rows of row_bytes
    plv_result* result = nullptr;
};

namespace {

// run_layout gives the source one of these and the target its complement, and the end layout swaps
// them. A byte copied from beyond the source's pixels to beyond the target's therefore changes the
// poison there: in the aligned layout 0xA5 lands on 0x5A. A constant that equals the target's
// poison in one layout shows up in the other.
constexpr std::uint8_t aligned_poison = 0xA5, end_poison = 0x5A;  // complements
// Strides are multiples of this, so all rows of a crop start at the same address modulo 64 as its
// first row.
constexpr int address_period = 64;  // what the aligned layout keeps of an address

bool valid_bits(int bits)
{
    for (const int b : {1, 2, 4, 8, 16, 24, 32, 64, 128})
        if (bits == b)
            return true;
    return false;
}

// Rounds up to whole bytes: 3 pixels of 4 bits are 12 bits, and (12 + 7) / 8 is 2. The count comes
// in as long long, so the product is not taken in int.
std::size_t bytes_of(long long pixels, int bits) { return std::size_t((pixels * bits + 7) / 8); }

// The next multiple of to, a multiple staying as it is: with 64, 144 gives 192 and 128 gives 128.
// to must not be 0.
std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// Copies n bits from src at bit from to dst at bit to, most significant first.
void copy_bits(const std::uint8_t* src, std::size_t from, std::uint8_t* dst, std::size_t to,
               std::size_t n)
{
    // With both ends on byte boundaries and a whole number of bytes, memcpy does the same work as
    // the bit loop below.
    if (from % 8 == 0 && to % 8 == 0 && n % 8 == 0) {
        std::memcpy(dst + to / 8, src + from / 8, n / 8);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        // Bit 0 is the top bit of byte 0, hence 7 minus the remainder: bit 10 is in byte 1, at
        // shift 5. The shift binds tighter than &, so the 1 masks the shifted byte.
        const int bit = src[(from + i) / 8] >> (7 - (from + i) % 8) & 1;
        std::uint8_t& d = dst[(to + i) / 8];
        const int shift = 7 - int((to + i) % 8);
        // Replaces one bit and keeps the other seven. lay_out relies on this for the poison in the
        // unused bits of a row's last byte.
        d = std::uint8_t((d & ~(1 << shift)) | bit << shift);
    }
}

// Pixel i of a row of bits-wide pixels, as bytes (a whole byte or more), or as
// its value in the low bits of one byte.
bool same_pixel(const std::uint8_t* a, const std::uint8_t* b, int i, int bits)
{
    // valid_bits admits only multiples of 8 from here up, so the byte offset is exact.
    if (bits >= 8)
        return std::memcmp(a + std::size_t(i) * bits / 8, b + std::size_t(i) * bits / 8,
                           std::size_t(bits / 8)) == 0;
    const std::size_t at = std::size_t(i) * bits;
    // Widths of 1, 2 and 4 divide 8, so a pixel never straddles two bytes. Pixel 1 at 2 bits has
    // at 2, shift 8 - 2 - 2 = 4 and mask 3.
    const int shift = 8 - bits - int(at % 8), mask = (1 << bits) - 1;
    return (a[at / 8] >> shift & mask) == (b[at / 8] >> shift & mask);
}

// The pixel's value, its first four bytes where it is wider.
std::uint32_t pixel_value(const std::uint8_t* row, int i, int bits)
{
    if (bits < 8) {
        const std::size_t at = std::size_t(i) * bits;
        return std::uint32_t(row[at / 8] >> (8 - bits - int(at % 8)) & ((1 << bits) - 1));
    }
    std::uint32_t v = 0;
    const std::uint8_t* p = row + std::size_t(i) * bits / 8;
    // Low byte first whatever the host's byte order: bytes 12 34 56 (hex) of a 24-bit pixel give
    // 0x563412. Two pixels wider than 32 bits can differ and still give the same value here, so
    // equality is decided by same_pixel.
    for (int b = 0; b < bits / 8 && b < 4; ++b)
        v |= std::uint32_t(p[b]) << (8 * b);
    return v;
}

// Whether the n bytes at from all hold poison: memcmp against a line of it,
// at memcmp's pace.
bool all_poison(const std::uint8_t* from, std::size_t n, std::uint8_t poison)
{
    std::uint8_t line[256];
    std::memset(line, poison, sizeof line);
    for (; n >= sizeof line; n -= sizeof line, from += sizeof line)
        if (std::memcmp(from, line, sizeof line) != 0)
            return false;
    // The remainder, under 256 bytes. With n 0 nothing is compared and the answer is true, so an
    // empty stretch counts as intact.
    return std::memcmp(from, line, n) == 0;
}

// A crop's geometry in one layout: where its rows lie in a block.
struct placement {
    // row_bytes holds one row's pixels, stride is the distance between row starts, and span runs
    // from the first pixel to the end of the last row, without a gap after it.
    std::size_t row_bytes, stride, span;
    std::size_t lead;  // bytes from the block's base to the first pixel
};

// The aligned layout puts the first pixel where its byte column falls within 64 bytes: at 16 bits,
// x 5 gives lead 10, and x 37 gives 74 % 64, also 10. The end layout makes the last row's last
// byte the last byte of the block, so that one byte further is already outside. Below 8 bits the
// bit part of x is dropped, and rows start at the top bit of a byte.
placement place(int w, int h, int bits, long long x, int padding, std::size_t block, int layout)
{
    placement p;
    p.row_bytes = bytes_of(w, bits);
    // Leaves a gap of at least padding bytes after a row: with padding 64, 640 bytes give a stride
    // of 704 and a gap of 64, 639 bytes the same stride and a gap of 65.
    p.stride = round_up(p.row_bytes + std::size_t(padding), address_period);
    // Needs h of 1 or more, which check_options has made sure of.
    p.span = p.stride * std::size_t(h - 1) + p.row_bytes;
    // block must be no smaller than span, or the unsigned subtraction wraps; run_check sizes its
    // blocks for the widest crop.
    p.lead = layout == PLV_ALIGNED ? std::size_t(x * bits / 8 % address_period) : block - p.span;
    return p;
}

// What one call of a routine did to one layout.
struct finding {
    int result = PLV_SAME;  // PLV_SAME, PLV_DIFFERS, PLV_OVERRUN, PLV_FAULT, PLV_SOURCE_CHANGED
    // Kept apart from result because one call can do several of these; result names only the
    // gravest.
    bool fault = false, overrun = false, source_changed = false, differs = false;
    int fault_access = 0, fault_in_target = 0;
    long long fault_offset = 0;
    // overrun_bytes is the farthest distance from the pixels, not a total of changed bytes. Row -1
    // stands for the stretch before the first row and row h for the one after the last.
    int overrun_bytes = 0, overrun_first_row = 0, overrun_last_row = 0;
};

// Where a touch of a guard page lies, from the buffer's pixels.
long long offset_of(const std::uint8_t* at, const std::uint8_t* first, std::size_t span)
{
    // Both sides count from 1: the first byte past the last row gives 1, the byte just before the
    // first pixel gives -1.
    if (at >= first + span)
        return (at - (first + span)) + 1;
    return at - first;  // negative: before the first pixel
}

// The poison that changed outside the target's pixels.
void find_overrun(const guarded_block& b, const placement& p, int h, finding& f)
{
    const std::uint8_t* first = b.base + p.lead;
    auto note = [&](int row, int bytes) {
        // The first hit seeds the range; otherwise the initial 0 would win the minimum, and a lone
        // hit in row 5 would read as rows 0 to 5.
        if (!f.overrun) {
            f.overrun_first_row = row;
            f.overrun_last_row = row;
        }
        f.overrun = true;
        f.overrun_first_row = std::min(f.overrun_first_row, row);
        f.overrun_last_row = std::max(f.overrun_last_row, row);
        f.overrun_bytes = std::max(f.overrun_bytes, bytes);
    };
    // Each stretch of poison looked at byte by byte only when it changed.
    if (!all_poison(b.base, p.lead, b.poison))
        for (const std::uint8_t* q = b.base; q < first; ++q)
            if (*q != b.poison)
                note(-1, int(first - q));
    // Gaps between rows only. The last row has none within the span; what follows it is the tail,
    // looked at below.
    for (int r = 0; r + 1 < h; ++r) {
        const std::uint8_t* end = first + std::size_t(r) * p.stride + p.row_bytes;
        if (all_poison(end, p.stride - p.row_bytes, b.poison))
            continue;
        for (std::size_t i = 0; i < p.stride - p.row_bytes; ++i)
            if (end[i] != b.poison)
                note(r, int(i + 1));
    }
    // In the end layout this equals the end of the block, so the tail is empty and a write past it
    // leaves no poison to inspect; there the guard page has to catch it.
    const std::uint8_t* end = first + p.span;
    if (!all_poison(end, std::size_t(b.base + b.size - end), b.poison))
        for (const std::uint8_t* q = end; q < b.base + b.size; ++q)
            if (*q != b.poison)
                note(h, int(q - end + 1));
}

// The buffers of one crop: its source and target, and their copies for the
// reference.
struct buffers {
    guarded_block source, target;
    // Frees both blocks on every way out of run_check. That includes a room never allocated
    // because there is no reference, so free_guarded has to accept such a block. Pass this type by
    // reference: a copy's destructor would free the blocks as well.
    ~buffers()
    {
        free_guarded(source);
        free_guarded(target);
    }
};

// Fills block with poison and lays the crop's rows into it.
void lay_out(const plv_check& c, guarded_block& b, std::uint8_t poison, const placement& p,
             long long x, int y, int w, int h, bool with_pixels)
{
    // Remembered in the block, since find_overrun and source_as_laid compare against it after the
    // call.
    b.poison = poison;
    // A target is poison all over, pixel area included, which lets run_layout recognise pixels
    // that were not written.
    if (!with_pixels) {
        std::memset(b.base, poison, b.size);
        return;
    }
    // Poison between the rows, and the rows over whole bytes, each written once.
    std::uint8_t* first = b.base + p.lead;
    std::memset(b.base, poison, p.lead);
    std::memset(first + p.span, poison, b.size - p.lead - p.span);
    const std::size_t bits = std::size_t(w) * c.bits;
    for (int r = 0; r < h; ++r) {
        std::uint8_t* row = first + std::size_t(r) * p.stride;
        if (r + 1 < h)
            std::memset(row + p.row_bytes, poison, p.stride - p.row_bytes);
        // copy_bits leaves the bits past the last pixel alone, so the byte has to hold poison
        // before the pixels go in.
        if (bits % 8)
            row[p.row_bytes - 1] = poison;  // the unused bits of the last byte
        copy_bits(c.pixels.data() + std::size_t(y + r) * c.row_bytes, std::size_t(x) * c.bits, row,
                  0, bits);
    }
}

// Whether every byte of b is as lay_out left it: poison, and the crop's rows.
bool source_as_laid(const plv_check& c, const guarded_block& b, const placement& p, long long x,
                    int y, int w, int h)
{
    auto poisoned = [&](const std::uint8_t* from, const std::uint8_t* to) {
        return all_poison(from, std::size_t(to - from), b.poison);
    };
    const std::uint8_t* first = b.base + p.lead;
    // The stretch before the first row and the one after the last; either may be empty, depending
    // on the layout.
    if (!poisoned(b.base, first) || !poisoned(first + p.span, b.base + b.size))
        return false;
    const std::size_t bits = std::size_t(w) * c.bits;
    std::vector<std::uint8_t> row;
    for (int r = 0; r < h; ++r) {
        const std::uint8_t* laid = first + std::size_t(r) * p.stride;
        const std::uint8_t* from = c.pixels.data() + std::size_t(y + r) * c.row_bytes;
        if (std::size_t(x) * c.bits % 8 == 0 && bits % 8 == 0) {
            if (std::memcmp(laid, from + std::size_t(x) * c.bits / 8, bits / 8) != 0)
                return false;
        } else {
            // Takes the row as it is now and puts the picture's pixels over it: if a pixel bit has
            // changed since lay_out, the copy no longer equals the row.
            row.assign(laid, laid + p.row_bytes);
            copy_bits(from, std::size_t(x) * c.bits, row.data(), 0, bits);
            if (std::memcmp(row.data(), laid, p.row_bytes) != 0)
                return false;
        }
        // The last row is left out, as the bytes after it belong to the tail already checked.
        if (r + 1 < h && !poisoned(laid + p.row_bytes, laid + p.stride))
            return false;
    }
    return true;
}

// Returns the message of the first test that fails, or an empty string. The rest of the engine
// relies on these limits and does not test them again.
std::string check_options(const plv_options& o, int width, int height, int bits)
{
    if (!valid_bits(bits) || !valid_bits(o.target_bits_per_pixel))
        return "bits per pixel must be 1, 2, 4, 8, 16, 24, 32, 64 or 128";
    if (o.left_low < 0 || o.left_low > o.left_high || o.right_low < 0 || o.right_low > o.right_high)
        return "the ranges of m and k must be A-B with 0 <= A <= B";
    if (o.top < 0 || o.bottom < 0 || o.padding < 0 || o.padding > (1 << 20))
        return "top, bottom and padding must be 0 or more (padding at most 1048576)";
    // The first half refuses an empty choice, the second any bit other than the two layouts.
    if (o.layouts <= 0 || (o.layouts & ~(PLV_ALIGNED | PLV_END)))
        return "layouts must be PLV_ALIGNED, PLV_END or both";
    if (o.guard_pages != 0 && o.guard_pages != 1)
        return "guard_pages must be 0 or 1";
    if (!o.name || !*o.name)
        return "the set needs a name";
    if (width <= 0 || height <= 0)
        return "the picture is empty";
    // Tests the narrowest crop, with m and k at their highest: 640 - 7 - 7 leaves 626 columns, and
    // 400 - 5 - 2 leaves 393 rows. 1LL makes the subtraction long long, so large option values
    // cannot overflow an int.
    if (1LL * width - o.left_high - o.right_high < 1 || 1LL * height - o.top - o.bottom < 1)
        return "the picture (" + std::to_string(width) + "x" + std::to_string(height) +
               ") is too small for the ranges and rows asked";
    return "";
}

}  // namespace

extern "C" {

void plv_default_options(plv_options* o)
{
    *o = plv_options{};
    // On a 640 x 400 picture these defaults give the crops of the driver's schedule: m and k from
    // 0 to 7, starting at row 5, 400 - 5 - 2 = 393 rows high.
    o->left_low = 0;
    o->left_high = 7;
    o->right_low = 0;
    o->right_high = 7;
    o->top = 5;
    o->bottom = 2;
    o->target_bits_per_pixel = 8;
    o->padding = 64;
    o->guard_pages = 1;
    o->layouts = PLV_ALIGNED | PLV_END;
    o->name = "tst";
}

// Returns null when memory runs out. Refused options still give a handle, so that the caller can
// learn the reason: a run on it returns 2 and puts the text where plv_check_error finds it.
plv_check* plv_check_new(const plv_view* picture, const unsigned char*, const plv_options* options)
{
    auto* c = new (std::nothrow) plv_check;
    if (!c)
        return nullptr;
    try {
        if (options)
            c->options = *options;
        else
            plv_default_options(&c->options);
        // The caller's string need not outlive this call: it is copied and the option pointed at
        // the copy. A null name becomes an empty one, which check_options refuses.
        c->name = c->options.name ? c->options.name : "";
        c->options.name = c->name.c_str();
        if (picture) {
            c->width = picture->width;
            c->height = picture->height;
            c->bits = picture->bits_per_pixel;
        } else {
            // Without a picture the generated sample is used, at the 8 bits a pixel that the
            // struct starts with.
            c->width = 640;
            c->height = 400;
        }
        // Comes before any size is computed from these numbers. A handle returned here has no
        // pixels, which is harmless because run_check stops on problem first.
        c->problem = check_options(c->options, c->width, c->height, c->bits);
        if (!c->problem.empty())
            return c;
        c->row_bytes = bytes_of(c->width, c->bits);
        c->pixels.assign(c->row_bytes * std::size_t(c->height), 0);
        const sample_plan sample = picture ? sample_plan() : plan_sample(c->width, c->height);
        for (int y = 0; y < c->height; ++y) {
            std::uint8_t* row = c->pixels.data() + std::size_t(y) * c->row_bytes;
            // Drops the gap between the caller's rows. y is multiplied as a signed type, so a
            // negative stride, with pixels at the top row of a bottom-up picture, works too.
            if (picture)
                std::memcpy(row, picture->pixels + std::ptrdiff_t(y) * picture->stride,
                            c->row_bytes);
            else
                sample_row(sample, y, row);
        }
    } catch (const std::bad_alloc&) {
        delete c;
        return nullptr;
    }
    return c;
}

// Points into the handle's own string, so it holds until the next run or plv_check_free.
const char* plv_check_error(const plv_check* c) { return c->error.c_str(); }

// Null until a run has produced a result. The handle keeps ownership: the next run that produces
// one frees this, as does plv_check_free.
const plv_result* plv_check_result(const plv_check* c) { return c->result; }

// Accepts null. The result is freed by hand because the struct has no destructor that would do it.
void plv_check_free(plv_check* c)
{
    if (!c)
        return;
    plv_result_free(c->result);
    delete c;
}

}  // extern "C"

namespace {

// Where a crop was laid out in its source and target blocks.
struct laid_crop {
    // Two placements, since source and target may differ in bits per pixel and so in row size,
    // stride and lead.
    placement source, target;
};

// Lays the crop out in both blocks of b in the layout, poisoned, and calls
// routine on it while the guard pages are watched.
laid_crop call_laid_out(const plv_check& c, plv_routine* routine, void* context, buffers& b,
                        int layout, std::uint8_t source_poison, std::uint8_t target_poison,
                        long long x, int y, int w, int h)
{
    const int tbits = c.options.target_bits_per_pixel;
    const laid_crop laid{place(w, h, c.bits, x, c.options.padding, b.source.size, layout),
                         place(w, h, tbits, x, c.options.padding, b.target.size, layout)};
    // Both blocks are filled anew before each call, so nothing left by an earlier crop or layout
    // is judged in this one.
    lay_out(c, b.source, source_poison, laid.source, x, y, w, h, true);
    lay_out(c, b.target, target_poison, laid.target, x, y, w, h, false);
    // x and y tell the routine where the crop lies in the whole picture; the pixel pointer already
    // stands at the crop's first pixel, so they must not be added to it.
    const plv_view source{b.source.base + laid.source.lead,
                          std::ptrdiff_t(laid.source.stride),
                          w,
                          h,
                          int(x),
                          y,
                          c.bits};
    plv_view target{b.target.base + laid.target.lead,
                    std::ptrdiff_t(laid.target.stride),
                    w,
                    h,
                    int(x),
                    y,
                    tbits};
    guarded_block* watched[] = {&b.source, &b.target};
    // Watching spans the routine's call alone, so the engine's own filling and checking stay out
    // of it. The routine must return normally, since an exception would skip end_watch.
    begin_watch(watched, 2);
    routine(&source, &target, context);
    end_watch();
    return laid;
}

// The finding of one layout, and the outcome figures for its record.
struct layout_run {
    finding f;
    outcome o;
};

// Runs routine on one crop in one layout, and judges what it did.
layout_run run_layout(const plv_check& c, plv_routine* routine, void* context, int layout,
                      buffers& b, const std::vector<std::uint8_t>& expected, long long x, int y,
                      int w, int h)
{
    const int tbits = c.options.target_bits_per_pixel;
    const std::uint8_t poison = layout == PLV_ALIGNED ? aligned_poison : end_poison;
    const laid_crop laid =
        call_laid_out(c, routine, context, b, layout, poison, std::uint8_t(~poison), x, y, w, h);
    const placement &sp = laid.source, &tp = laid.target;
    guarded_block* watched[] = {&b.source, &b.target};

    layout_run run;
    finding& f = run.f;
    // The source is looked at first and the first touched block supplies the details, so when both
    // were touched the fault told is the source's.
    for (guarded_block* g : watched)
        if (g->touched && !f.fault) {
            f.fault = true;
            f.fault_access = g->access;
            f.fault_in_target = g == &b.target;
            const placement& p = g == &b.target ? tp : sp;
            f.fault_offset = offset_of(g->touched_at, g->base + p.lead, p.span);
        }
    find_overrun(b.target, tp, h, f);
    f.source_changed = !source_as_laid(c, b.source, sp, x, y, w, h);

    // The pixels, against the reference's.
    outcome& out = run.o;
    comparison& cmp = out.c;
    // All three areas are the whole crop, in the picture's coordinates, as are the positions noted
    // below.
    cmp.expected_area = cmp.actual_area = cmp.compared = {x, y, w, h};
    const std::size_t rb = tp.row_bytes;
    // A row as the target was before the call: the complement must match the one passed to
    // call_laid_out above.
    std::vector<std::uint8_t> poison_row(rb, std::uint8_t(~poison));
    // Stays true while each differing pixel still holds the target's poison. From here on the name
    // hides the function all_poison.
    bool all_poison = true;
    for (int r = 0; r < h; ++r) {
        const std::uint8_t* got = b.target.base + tp.lead + std::size_t(r) * tp.stride;
        const std::uint8_t* want = expected.data() + std::size_t(r) * rb;
        // Whole bytes first: a row that is the same is passed at memcmp's pace.
        const std::size_t whole = std::size_t(w) * tbits / 8;
        if (std::memcmp(got, want, whole) == 0 &&
            (whole == rb || same_pixel(got, want, w - 1, tbits)))
            continue;
        for (int i = 0; i < w; ++i) {
            if (same_pixel(got, want, i, tbits))
                continue;
            all_poison = all_poison && same_pixel(got, poison_row.data(), i, tbits);
            const long long px = x + i, py = y + r;
            // The first difference in reading order supplies the sample values and seeds the box.
            // Rows are visited downwards, so top is final here and bottom just takes the latest
            // row; left and right need the minimum and maximum.
            if (cmp.pixels++ == 0) {
                cmp.first_x = cmp.left = cmp.right = px;
                cmp.first_y = cmp.top = py;
                cmp.expected_value = pixel_value(want, i, tbits);
                cmp.actual_value = pixel_value(got, i, tbits);
            }
            cmp.left = std::min(cmp.left, px);
            cmp.right = std::max(cmp.right, px);
            cmp.bottom = py;
        }
    }
    f.differs = cmp.pixels > 0;
    if (f.differs) {
        out.has_cause = true;
        // The differing pixels were left as they were before the call, so there is no pattern in
        // their values to search for.
        if (all_poison) {
            out.cause = plv_cause{};
            out.cause.kind = PLV_CAUSE_NOT_WRITTEN;
            out.cause.value = -1;
            out.cause.predicted = -1;
        } else if (tbits <= 8) {
            // The cause finder reads one byte a pixel: the values unpacked.
            picture e, a;
            // Both pictures carry the crop's origin because cmp counts positions in the whole
            // picture, not from the crop's corner.
            for (picture* p : {&e, &a}) {
                p->format = pmt_format;
                p->width = w;
                p->height = h;
                p->has_origin = true;
                p->x = int(x);
                p->y = y;
                p->pixels.resize(std::size_t(w) * h);
            }
            for (int r = 0; r < h; ++r)
                for (int i = 0; i < w; ++i) {
                    const std::size_t at = std::size_t(r) * w + i;
                    // One value a byte: at 4 bits a packed byte 0x3C becomes 3 and 12.
                    e.pixels[at] = std::uint8_t(pixel_value(expected.data() + r * rb, i, tbits));
                    a.pixels[at] = std::uint8_t(pixel_value(
                        b.target.base + tp.lead + std::size_t(r) * tp.stride, i, tbits));
                }
            out.cause = find_cause(e, a, cmp);
        } else {
            out.has_cause = false;  // causes are found on pixels of up to a byte
        }
    }
    // Gravest first. rank in run_check orders the results the same way, so a change here has to be
    // made there too.
    f.result = f.fault            ? PLV_FAULT
               : f.overrun        ? PLV_OVERRUN
               : f.source_changed ? PLV_SOURCE_CHANGED
               : f.differs        ? PLV_DIFFERS
                                  : PLV_SAME;
    return run;
}

// The reference's output of a crop, row_bytes a row with the unused bits of
// each row's last byte cleared. Returns "" or the trouble.
std::string reference_output(const plv_check& c, plv_routine* reference, void* context, buffers& b,
                             long long x, int y, int w, int h, std::vector<std::uint8_t>& out)
{
    const int tbits = c.options.target_bits_per_pixel;
    const std::size_t rb = bytes_of(w, tbits);
    // Starts from zeros, so the plain copy below leaves the unused bits of each last byte cleared.
    out.assign(rb * std::size_t(h), 0);
    // With no reference the expected output is the source itself. run_check has refused differing
    // pixel sizes by now, so the source's bits fill the target's rows exactly.
    if (!reference) {
        for (int r = 0; r < h; ++r)
            copy_bits(c.pixels.data() + std::size_t(y + r) * c.row_bytes, std::size_t(x) * c.bits,
                      out.data() + std::size_t(r) * rb, 0, std::size_t(w) * c.bits);
        return "";
    }
    // The reference runs in the aligned layout only, and its one output serves for judging both
    // layouts of the routine.
    const laid_crop laid = call_laid_out(c, reference, context, b, PLV_ALIGNED, aligned_poison,
                                         aligned_poison, x, y, w, h);
    const std::uint8_t* written = b.target.base + laid.target.lead;
    if (b.source.touched || b.target.touched)
        return "the reference routine touched memory outside the crop " + std::to_string(x) + "," +
               std::to_string(y) + " (" + std::to_string(w) + "x" + std::to_string(h) + ")";
    // Packs the rows: out has rb bytes a row, while the block has a stride between them.
    for (int r = 0; r < h; ++r)
        std::memcpy(out.data() + std::size_t(r) * rb, written + std::size_t(r) * laid.target.stride,
                    rb);
    // For 633 pixels of 4 bits, rb is 317 and 2536 - 2532 leaves 4 unused bits; the mask 0xFF <<
    // 4, cut to a byte, is 0xF0.
    const int unused = int(rb * 8 - std::size_t(w) * tbits);
    if (unused)
        for (int r = 0; r < h; ++r)
            out[std::size_t(r) * rb + rb - 1] &= std::uint8_t(0xFF << unused);
    return "";
}

// Returns 0 when all compared crops came out the same, 1 when some did not, and 2 with a message
// in error when the check could not be carried out.
int run_check(plv_check& c, plv_routine* routine, plv_routine* reference, void* context)
{
    const plv_options& o = c.options;
    // The comma stores the message and then yields 2 as the return value; the refusals below have
    // the same form.
    if (!c.problem.empty())
        return c.error = c.problem, 2;
    if (!routine)
        return c.error = "no routine to check", 2;
    if (!reference && c.bits != o.target_bits_per_pixel)
        return c.error = "no reference routine, and the target's bits per pixel are not the "
                         "source's, so a plain copy cannot stand for one",
               2;
    const int h = c.height - o.top - o.bottom;
    // The lowest m and k give the widest crop. Taken with the larger of the two pixel sizes, it
    // makes one block size that does for each crop, source and target alike.
    const int widest = c.width - o.left_low - o.right_low;
    const int most_bits = std::max(c.bits, o.target_bits_per_pixel);
    const std::size_t stride =
        round_up(bytes_of(widest, most_bits) + std::size_t(o.padding), address_period);
    // h strides hold any span, and the extra 64 bytes take the aligned layout's lead of up to 63.
    // With the defaults and 640 columns of 8 bits: 64 + 704 * 393 = 276736.
    const std::size_t block = address_period + stride * std::size_t(h);
    buffers room, reference_room;
    const bool guarded = o.guard_pages == 1;
    // The reference's own room only where there is a reference to call.
    if (!allocate_guarded(block, guarded, room.source) ||
        !allocate_guarded(block, guarded, room.target) ||
        (reference && (!allocate_guarded(block, guarded, reference_room.source) ||
                       !allocate_guarded(block, guarded, reference_room.target))))
        return c.error = "out of memory", 2;
    std::vector<outcome> outcomes;
    std::vector<std::uint8_t> expected;
    for (int k = o.right_low; k <= o.right_high; ++k)
        for (int m = o.left_low; m <= o.left_high; ++m) {
            const int w = c.width - m - k;
            // expected is refilled for each crop. Trouble with the reference ends the whole run,
            // as there is then nothing to judge the routine against.
            if (const std::string trouble = reference_output(c, reference, context, reference_room,
                                                             m, o.top, w, h, expected);
                !trouble.empty())
                return c.error = trouble, 2;
            layout_run worst;
            // Gathered over both layouts, whereas worst keeps just one of them: an aligned
            // difference still counts for the rule when the end layout's graver finding is the one
            // reported.
            bool rule_differs = false;
            for (const int layout : {PLV_ALIGNED, PLV_END}) {
                if (!(o.layouts & layout))
                    continue;
                layout_run run =
                    run_layout(c, routine, context, layout, room, expected, m, o.top, w, h);
                run.o.layout = layout;
                // Differences of the end layout, whose address follows the
                // crop's size, not x, are left out of the rule.
                rule_differs = rule_differs || run.f.fault || run.f.overrun ||
                               (layout == PLV_ALIGNED && run.f.result != PLV_SAME);
                auto rank = [](int result) {
                    return result == PLV_FAULT            ? 4
                           : result == PLV_OVERRUN        ? 3
                           : result == PLV_SOURCE_CHANGED ? 2
                           : result == PLV_DIFFERS        ? 1
                                                          : 0;
                };
                // Layout 0 means nothing is stored yet. Only a strictly graver finding replaces
                // the stored one, so on a tie the aligned layout, which runs first, is reported.
                if (worst.o.layout == 0 || rank(run.f.result) > rank(worst.f.result))
                    worst = std::move(run);
            }
            outcome& out = worst.o;
            const finding& f = worst.f;
            out.result = f.result;
            out.given_set = true;
            out.prefix = c.name;
            out.m = m;
            out.k = k;
            // For name "tst", m 3 and k 0 this is "tst_3_0", the driver's file name without its
            // extension.
            out.expected = c.name + "_" + std::to_string(m) + "_" + std::to_string(k);
            out.actual = out.layout == PLV_ALIGNED ? "(aligned layout)" : "(end layout)";
            out.rule_differs = rule_differs;
            out.overrun_bytes = f.overrun_bytes;
            out.overrun_first_row = f.overrun_first_row;
            out.overrun_last_row = f.overrun_last_row;
            out.fault_access = f.fault_access;
            out.fault_in_target = f.fault_in_target;
            out.fault_offset = f.fault_offset;
            outcomes.push_back(std::move(out));
        }
    plv_result_free(c.result);
    c.result = make_result(outcomes, {}, {true, 0, ""});
    return c.result->totals.compared == c.result->totals.same ? 0 : 1;
}

}  // namespace

extern "C" {

// Clears the last run's message first, so error speaks of this run alone. Running out of memory is
// turned into code 2 here, because an exception must not reach a C caller.
int plv_check_run(plv_check* c, plv_routine* routine, plv_routine* reference, void* context)
{
    c->error.clear();
    try {
        return run_check(*c, routine, reference, context);
    } catch (const std::bad_alloc&) {
        c->error = "out of memory";
        return 2;
    }
}

// Returns null when there is no result yet or memory runs out. Any format other than PLV_JSON and
// PLV_JUNIT gives the text report.
char* plv_check_report(const plv_check* c, int format)
{
    if (!c->result)
        return nullptr;
    std::string text;
    try {
        text = format == PLV_JSON    ? json_report(*c->result)
               : format == PLV_JUNIT ? junit_report(*c->result)
                                     : text_report(*c->result);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // From malloc, so that a C caller can release it with free; the extra byte is for the
    // terminating zero.
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out)
        std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

int plv_check_write(const plv_check* c, FILE* out, int format)
{
    char* text = plv_check_report(c, format);
    if (!text)
        return -1;
    // Tells only of failures that fputs sees. Text still in the stream's buffer can fail later,
    // when the caller flushes or closes it.
    const bool ok = std::fputs(text, out) >= 0;
    std::free(text);
    return ok ? 0 : -1;
}

}  // extern "C"
