// The in-process check (plorvane/check.h): each crop laid out in guarded,
// poisoned buffers, the routine run in each layout under watch and judged
// against the reference's output, the findings made into the one result.
#include "plorvane/check.h"
#include "base/failure.h"

#include <cxxabi.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "access_width.h"
#include "packed_bits.h"
#include "protection_words.h"
#include "routine_words.h"

#include "diagnosis/cause.h"
#include "diagnosis/compare.h"
#include "diagnosis/result_builder.h"
#include "reports/reports.h"
#include "sample/sample_picture.h"
#include "system/checked_call.h"
#include "system/guard_pages.h"

namespace {

// The buffers of a run: a crop's source and target, for the routine and for
// the reference. The check owns them, so that a run left by a jump is
// cleaned up at the next call.
struct buffers {
    guarded_block source, target;
};

void free_buffers(buffers& b)
{
    free_guarded(b.source);
    free_guarded(b.target);
}

struct finding;
struct run_place;

}  // namespace

struct plv_check {
    plv_options options{};
    std::string name;
    std::string problem;          // why the options or the picture are refused
    std::string error;            // the last run's trouble
    bool ran = false;             // a run was made: its result, or its trouble, is reported
    bool free_after_run = false;  // plv_check_free was called from inside its run
    int width = 0, height = 0, bits = 8;
    std::size_t row_bytes = 0;
    std::vector<std::uint8_t> pixels;   // packed rows of row_bytes
    std::vector<std::uint8_t> palette;  // 768 bytes, or none
    plv_result* result = nullptr;
    // A run's working memory, kept here so that a run left by a jump out of
    // a routine loses nothing: the buffers, the reference's output of the
    // crop, the crops' outcomes.
    buffers room, reference_room;
    buffers rows_room;           // the rows layout's, with a guard page after every row
    std::size_t rows_pitch = 0;  // its rows' pitch: their pages and the guard page
    std::vector<std::uint8_t> expected;
    std::vector<outcome> outcomes;
    std::vector<run_place> places;   // every call of a crop
    std::vector<finding> found;      // and what each came to
    std::vector<std::uint8_t> line;  // a target row read to bit 0
};

namespace {

constexpr std::uint8_t aligned_poison = 0xA5, end_poison = 0x5A;  // complements
constexpr int address_period = 64;  // what the aligned layout keeps of an address

// The check whose run this thread is in.
thread_local plv_check* running = nullptr;
// A routine's plv_check_stop reason, for the run to report.
thread_local char stop_reason[512];
thread_local bool stopped = false;
// A routine's plv_check_fail reason, for its call's finding.
thread_local char fail_reason[512];

// The call this thread's run makes now: its crop and layout, or the
// reference's; for the words of a run left by a jump or ended by exit().
struct call_place {
    int m = 0, k = 0, layout = 0;
    bool reference = false;
};
thread_local call_place calling;

void free_run_memory(plv_check& c);

// "the routine of check tst DID on tst_2_5, aligned layout", of the call now.
std::string calling_words(const std::string& name, const std::string& did)
{
    const std::string crop =
        name + "_" + std::to_string(calling.m) + "_" + std::to_string(calling.k);
    if (calling.reference)
        return "the reference routine of check " + name + " " + did + " on " + crop;
    return "the routine of check " + name + " " + did + " on " + crop + ", " +
           layout_name(calling.layout) + " layout";
}

// exit() from inside a routine's call: the test binary must not end as if
// it passed, nor without a word. Said on standard error, as nothing else
// reaches the user, and the process ends with a failure status.
[[noreturn]] void exit_in_routine(int status)
{
    const std::string called = status < 0 ? "exit()" : "exit(" + std::to_string(status) + ")";
    const std::string where = calling_words(running ? running->name : "?", "called " + called);
    const int ends_with = status > 0 ? status : 1;
    std::fflush(stdout);
    std::fprintf(stderr, "libplorvane: %s: the process ends with status %d\n", where.c_str(),
                 ends_with);
    std::fflush(stderr);
    std::_Exit(ends_with);
}

// At every entry: a run this thread left by a jump is ended, its handlers
// put back, its buffers freed, and its check says so. A run is under way
// here only from inside its routine's call, told by the call's own frame.
void recover_abandoned()
{
    if (!running ||
        inside_checked_call(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0))))
        return;
    plv_check* c = running;
    running = nullptr;
    stopped = false;
    end_checked_call();
    end_watching();
    free_buffers(c->room);
    free_buffers(c->reference_room);
    free_buffers(c->rows_room);
    c->expected = {};
    c->outcomes = {};
    free_run_memory(*c);
    c->error = "the last run was left unfinished: " + calling_words(c->name, "left its call") +
               ", by a jump (longjmp or siglongjmp) past the library";
    c->ran = true;
    if (c->free_after_run) {
        plv_check_free(c);
    }
}

bool valid_bits(int bits)
{
    for (const int b : {1, 2, 4, 8, 16, 24, 32, 64, 128})
        if (bits == b)
            return true;
    return false;
}

using wide = unsigned __int128;  // sizes computed without overflow, then bounded

std::size_t bytes_of(long long pixels, int bits) { return std::size_t((pixels * bits + 7) / 8); }

wide round_up(wide n, wide to) { return (n + to - 1) / to * to; }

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

// Whether the n bytes at from all hold poison: memcmp against a line of it,
// at memcmp's pace.
bool all_poison(const std::uint8_t* from, std::size_t n, std::uint8_t poison)
{
    std::uint8_t line[256];
    std::memset(line, poison, sizeof line);
    for (; n >= sizeof line; n -= sizeof line, from += sizeof line)
        if (std::memcmp(from, line, sizeof line) != 0)
            return false;
    return std::memcmp(from, line, n) == 0;
}

// A crop: its place in the picture, x and y, and its size.
struct crop {
    long long x;
    int y, w, h;
};

// A crop's geometry in one layout: where its rows lie in a block.
struct placement {
    std::size_t row_bytes, stride, span;
    std::size_t lead;        // bytes from the block's base to the first pixel's byte
    int first_bit = 0;       // the row bit of the first pixel in its byte (below 8 bits)
    std::size_t gap = 0;     // inaccessible bytes right after each row but the last
    bool bottom_up = false;  // the crop's first row the highest in memory
    // Crop row r's bytes from the lowest row's first byte, of h rows.
    std::size_t row_offset(int r, int h) const
    {
        return std::size_t(bottom_up ? h - 1 - r : r) * stride;
    }
    // The row of the crop whose bytes memory row j holds.
    int crop_row(int j, int h) const { return bottom_up ? h - 1 - j : j; }
    // The crop's rows, as the span holds them.
    int height() const { return int((span - row_bytes) / stride) + 1; }
};

// Whether a layout's first byte follows the crop's x (else its size, at the
// block's end).
bool placed_by_x(int layout) { return layout == PLV_LAYOUT_ALIGNED || layout == PLV_LAYOUT_ODD; }

// The stride of a layout (check.h says each).
std::size_t stride_of(std::size_t row_bytes, int padding, int layout)
{
    const std::size_t padded = row_bytes + std::size_t(padding);
    switch (layout) {
    case PLV_LAYOUT_TIGHT:
        return row_bytes;
    case PLV_LAYOUT_ODD:
        return padded | 1;
    default:
        return std::size_t(round_up(padded, address_period));
    }
}

// The row bit a crop's first pixel starts at in a layout: its bit in the
// source, where at_source_bit, the layout is placed by x and its pixels are
// smaller than a byte; else 0.
int first_bit_of(bool at_source_bit, int layout, int bits, long long x)
{
    return at_source_bit && placed_by_x(layout) && bits < 8 ? int(x * bits % 8) : 0;
}

// Where a crop lies in a block of a layout. The rows layout's block is
// rows_pitch bytes a row (its pages and a guard page after them), less the
// last guard page: each row ends where its guard page begins, the last at the
// block's end. at_source_bit: pixels smaller than a byte, in a layout placed
// by x, start at the bit they have in the source.
placement place(int w, int h, int bits, long long x, int padding, const guarded_block& block,
                int layout, std::size_t rows_pitch, bool at_source_bit)
{
    placement p;
    p.first_bit = first_bit_of(at_source_bit, layout, bits, x);
    p.row_bytes = bytes_of(p.first_bit / bits + w, bits);  // a bit offset is whole pixels
    p.stride = layout == PLV_LAYOUT_ROWS ? rows_pitch : stride_of(p.row_bytes, padding, layout);
    p.span = p.stride * std::size_t(h - 1) + p.row_bytes;
    p.lead = placed_by_x(layout) ? std::size_t(x * bits / 8 % address_period) : block.size - p.span;
    if (layout == PLV_LAYOUT_ROWS && block.row_guard_pitch)
        p.gap = page_size();
    p.bottom_up = layout == PLV_LAYOUT_BOTTOM_UP;
    return p;
}

// The block's bytes that are poison around the crop: its margins included.
const std::uint8_t* poison_start(const guarded_block& b) { return b.base - b.margin; }
const std::uint8_t* poison_end(const guarded_block& b) { return b.base + b.size + b.margin; }

// The results a call can come to, the worst first: the one table of their
// severity.
constexpr int severity[] = {PLV_FAULT, PLV_OVERRUN, PLV_SOURCE_CHANGED, PLV_DIFFERS};

// What one call of a routine did to one layout.
struct finding {
    int found = 0;  // a bit, 1 << result, for each result of severity it came to
    fault_facts faulted;
    overrun_facts overran;
    comparison c;
    bool has_cause = false;
    plv_cause cause{};
    plv_detail detail = no_detail;
    long long poison_pixels = 0;
};

bool has(const finding& f, int result) { return f.found & (1 << result); }
void add(finding& f, int result) { f.found |= 1 << result; }

// The worst result of the bits found, PLV_SAME for none.
int worst_of(int found)
{
    for (const int result : severity)
        if (found & (1 << result))
            return result;
    return PLV_SAME;
}

// Where a touch of a guard page lies in the crop's terms: the row it lies
// beside and how far from its end or start.
void place_touch(finding& f, const std::uint8_t* at, const std::uint8_t* first, const placement& p)
{
    const long long o = at - first;
    const int h = p.height();
    if (o >= (long long)p.span) {
        f.faulted.offset = o - (long long)p.span + 1;
        const long long r = o / (long long)p.stride, within = o - r * (long long)p.stride;
        // Bottom-up, rows past the highest are before the first: -1 on.
        f.faulted.row = int(std::min<long long>(p.bottom_up ? h - 1 - r : r, 1LL << 30));
        f.faulted.row_offset =
            within >= (long long)p.row_bytes ? within - (long long)p.row_bytes + 1 : 0;
        return;
    }
    if (o >= 0) {  // the guard page after a row (the rows layout)
        const long long r = o / (long long)p.stride, within = o - r * (long long)p.stride;
        f.faulted.offset = 0;
        f.faulted.row = int(r);
        f.faulted.row_offset = within - (long long)p.row_bytes + 1;
        return;
    }
    f.faulted.offset =
        o;  // negative: before the lowest pixel, the first row's or (bottom-up) the last's
    f.faulted.row = p.crop_row(0, h);
    f.faulted.row_offset = o;
}

// The poison that changed outside the target's pixels.
void find_overrun(const guarded_block& b, const placement& p, int h, finding& f)
{
    const std::uint8_t* first = b.base + p.lead;
    auto note = [&](int row, int bytes) {
        overrun_facts& o = f.overran;
        if (!has(f, PLV_OVERRUN)) {
            o.first_row = row;
            o.last_row = row;
        }
        add(f, PLV_OVERRUN);
        o.first_row = std::min(o.first_row, row);
        o.last_row = std::max(o.last_row, row);
        o.bytes = std::max(o.bytes, bytes);
    };
    // Each stretch of poison looked at byte by byte only when it changed.
    const std::uint8_t *start = poison_start(b), *end_of_block = poison_end(b);
    if (!all_poison(start, std::size_t(first - start), b.poison))
        for (const std::uint8_t* q = start; q < first; ++q)
            if (*q != b.poison)
                note(-1, int(first - q));
    for (int r = 0; r + 1 < h; ++r) {
        const std::uint8_t* end = first + std::size_t(r) * p.stride + p.row_bytes;
        const std::size_t padding = p.stride - p.row_bytes - p.gap;  // past the guard page
        if (all_poison(end + p.gap, padding, b.poison))
            continue;
        for (std::size_t i = 0; i < padding; ++i)
            if (end[p.gap + i] != b.poison)
                note(p.crop_row(r, h), int(p.gap + i + 1));
    }
    const std::uint8_t* end = first + p.span;
    if (!all_poison(end, std::size_t(end_of_block - end), b.poison))
        for (const std::uint8_t* q = end; q < end_of_block; ++q)
            if (*q != b.poison)
                note(p.bottom_up ? 0 : h, int(q - end + 1));  // past the highest row's end
}

// Fills block with poison and lays the crop's rows into it.
void lay_out(const plv_check& c, guarded_block& b, std::uint8_t poison, const placement& p,
             const crop& at, bool with_pixels)
{
    b.poison = poison;
    std::uint8_t* start = b.base - b.margin;
    // Poison between the rows (the guard pages aside), and the rows over
    // whole bytes, each written once; without pixels, poison there too.
    std::uint8_t* first = b.base + p.lead;
    std::memset(start, poison, std::size_t(first - start));
    std::memset(first + p.span, poison, std::size_t(poison_end(b) - (first + p.span)));
    const std::size_t bits = std::size_t(at.w) * c.bits;
    for (int r = 0; r < at.h; ++r) {
        std::uint8_t* in_memory = first + std::size_t(r) * p.stride;
        if (r + 1 < at.h)
            std::memset(in_memory + p.row_bytes + p.gap, poison, p.stride - p.row_bytes - p.gap);
        std::uint8_t* row = first + p.row_offset(r, at.h);
        if (!with_pixels) {
            std::memset(row, poison, p.row_bytes);
            continue;
        }
        // The unused bits before the first pixel and after the last: poison.
        row[0] = row[p.row_bytes - 1] = poison;
        copy_bits(c.pixels.data() + std::size_t(at.y + r) * c.row_bytes, std::size_t(at.x) * c.bits,
                  row, std::size_t(p.first_bit), bits, c.options.lsb_first);
    }
}

// Whether every byte of b is as lay_out left it: poison, and the crop's rows.
bool source_as_laid(const plv_check& c, const guarded_block& b, const placement& p, const crop& at)
{
    auto poisoned = [&](const std::uint8_t* from, const std::uint8_t* to) {
        return all_poison(from, std::size_t(to - from), b.poison);
    };
    const std::uint8_t* first = b.base + p.lead;
    if (!poisoned(poison_start(b), first) || !poisoned(first + p.span, poison_end(b)))
        return false;
    const std::size_t bits = std::size_t(at.w) * c.bits, from_bit = std::size_t(at.x) * c.bits;
    const bool whole_bytes = from_bit % 8 == 0 && bits % 8 == 0;  // and so at bit 0
    const std::uint8_t* pixels = c.pixels.data() + std::size_t(at.y) * c.row_bytes;
    std::uint8_t row[64];
    for (int r = 0; r < at.h; ++r) {
        const std::uint8_t* laid = first + p.row_offset(r, at.h);
        const std::uint8_t* from = pixels + std::size_t(r) * c.row_bytes;
        if (whole_bytes) {
            if (std::memcmp(laid, from + from_bit / 8, bits / 8) != 0)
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
                copy_bits(from, from_bit + (begin - lo), row, begin - done * 8, end - begin,
                          c.options.lsb_first);
                if (std::memcmp(row, laid + done, n) != 0)
                    return false;
            }
        }
        const std::uint8_t* in_memory = first + std::size_t(r) * p.stride;
        if (r + 1 < at.h && !poisoned(in_memory + p.row_bytes + p.gap, in_memory + p.stride))
            return false;
    }
    return true;
}

failure check_options(const plv_options& o, int width, int height, int bits)
{
    if (!valid_bits(bits) || !valid_bits(o.target_bits_per_pixel))
        return "bits per pixel must be 1, 2, 4, 8, 16, 24, 32, 64 or 128";
    if (o.left_low < 0 || o.left_low > o.left_high || o.right_low < 0 || o.right_low > o.right_high)
        return "the ranges of m and k must be A-B with 0 <= A <= B";
    if (o.top < 0 || o.bottom < 0 || o.padding < 0 || o.padding > (1 << 20))
        return "top, bottom and padding must be 0 or more (padding at most 1048576)";
    if (o.layouts <= 0 || (o.layouts & ~all_layouts))
        return "layouts must be one or more of PLV_LAYOUT_ALIGNED, PLV_LAYOUT_END, "
               "PLV_LAYOUT_TIGHT, PLV_LAYOUT_ODD, PLV_LAYOUT_ROWS and PLV_LAYOUT_BOTTOM_UP, and no "
               "other bit";
    if (o.guard_pages != 0 && o.guard_pages != 1)
        return "guard_pages must be 0 or 1";
    if (o.target_alignments < 1 || o.target_alignments > address_period)
        return "target_alignments must be 1 to 64";
    if ((o.lsb_first != 0 && o.lsb_first != 1) || (o.bit_offsets != 0 && o.bit_offsets != 1))
        return "lsb_first and bit_offsets must be 0 or 1";
    if (o.time_limit < 0 || o.time_limit > 3600000)
        return "time_limit must be 0 to 3600000 (milliseconds)";
    if (o.time_limit && !time_limits_kept())
        return "time_limit is not kept on this system";
    if (o.convention & ~PLV_CONVENTION_ALL)
        return "convention must be PLV_CONVENTION_* bits (PLV_CONVENTION_ALL at most)";
    if (!o.name || !*o.name)
        return "the set needs a name";
    if (width <= 0 || height <= 0)
        return "the picture's width and height must be at least 1";
    if (1LL * width - o.left_high - o.right_high < 1 || 1LL * height - o.top - o.bottom < 1)
        return "the picture (" + std::to_string(width) + "x" + std::to_string(height) +
               ") is too small for the ranges and rows asked";
    // Every buffer of the run, without overflow: a row of the widest crop at
    // the widest depth, its padding, and the rows.
    const wide widest =
        wide(width - o.left_low - o.right_low) * wide(std::max(bits, o.target_bits_per_pixel));
    const wide block =
        address_period + round_up(widest / 8 + 1 + wide(o.padding), address_period) * wide(height);
    const wide copy = wide(width) * wide(bits) / 8 * wide(height);
    if (block > wide(SIZE_MAX / 8) || copy > wide(SIZE_MAX / 8))
        return "the picture is too large: its buffers would not fit in memory";
    return "";
}

// The options as the caller's size covers them, the rest their defaults.
failure take_options(const plv_options* given, plv_options& o)
{
    plv_default_options(&o);
    if (!given)
        return "";
    if (given->size < sizeof given->size || given->size > sizeof(plv_options))
        return "the options' size (" + std::to_string(given->size) +
               ") is not that of any version of plv_options: set it with plv_default_options";
    std::memcpy(&o, given, given->size);
    o.size = sizeof o;
    // Options from a header before bit offsets keep the crops at a byte's
    // first bit, as their routines were written for.
    if (given->size < offsetof(plv_options, bit_offsets) + sizeof o.bit_offsets)
        o.bit_offsets = 0;
    return "";
}

// The picture, validated before a byte of it is read.
failure check_picture(const plv_source_view& p)
{
    if (!valid_bits(p.bits_per_pixel))
        return "bits per pixel must be 1, 2, 4, 8, 16, 24, 32, 64 or 128";
    if (p.width < 1 || p.height < 1)
        return "the picture's width and height must be at least 1";
    if (!p.pixels)
        return "the picture has no pixels (NULL)";
    const wide row = (wide(p.width) * wide(p.bits_per_pixel) + 7) / 8;
    const unsigned long long magnitude =
        p.stride < 0 ? 0ULL - (unsigned long long)p.stride : (unsigned long long)p.stride;
    const wide stride = magnitude;
    if (stride < row)
        return "the picture's stride (" + std::to_string(p.stride) +
               ") is smaller than a row's bytes (" + std::to_string((unsigned long long)row) + ")";
    return "";
}

// A call of a routine on one laid-out crop, for call_watched: through the
// checked call, holding it to the convention's classes; what it left broken,
// or the exception that left it.
struct routine_call {
    plv_routine* routine;
    const plv_source_view* source;
    plv_view* target;
    void* context;
    int classes;
    convention_seen seen;
    std::string thrown;  // "threw ...", or ""
};

void call_routine(void* arg)
{
    auto* r = static_cast<routine_call*>(arg);
    try {
        r->seen = checked_call(reinterpret_cast<three_argument_routine*>(r->routine), r->source,
                               r->target, r->context, r->classes);
    } catch (abi::__forced_unwind&) {
        throw;  // the thread is ending (pthread_exit, a cancellation): not ours to stop
    } catch (const std::exception& e) {
        r->thrown = thrown_words(&typeid(e), e.what());
    } catch (...) {
        r->thrown = thrown_words(abi::__cxa_current_exception_type(), nullptr);
    }
}

// Where a call lies: its layout, its target's alignment (-1: as the layout
// puts it, at the source's), and whether pixels smaller than a byte start at
// their source's bit where the layout is placed by x.
struct run_place {
    int layout;
    int target_at;
    bool at_source_bit;
};

// Where a crop was laid out in its source and target blocks, and how the
// call ended: a fault, the convention broken, an exception.
struct laid_crop {
    placement source, target;
    call_fault fault;
    convention_seen seen;
    std::string thrown;
};

// Lays the crop out in both blocks of b in the layout, poisoned, and calls
// routine on it under watch.
laid_crop call_laid_out(const plv_check& c, plv_routine* routine, void* context, buffers& b,
                        const run_place& where, std::uint8_t source_poison,
                        std::uint8_t target_poison, const crop& at, bool ends_on_fault, int classes,
                        int time_limit)
{
    const int tbits = c.options.target_bits_per_pixel;
    const int layout = where.layout;
    const int padding = c.options.padding;
    laid_crop laid{place(at.w, at.h, c.bits, at.x, padding, b.source, layout, c.rows_pitch,
                         where.at_source_bit),
                   place(at.w, at.h, tbits, at.x, padding, b.target, layout, c.rows_pitch,
                         where.at_source_bit),
                   {},
                   {},
                   {}};
    if (where.target_at >= 0)
        laid.target.lead = std::size_t(where.target_at);
    lay_out(c, b.source, source_poison, laid.source, at, true);
    lay_out(c, b.target, target_poison, laid.target, at, false);
    // A view's pixels are its first row's; bottom-up, its stride is negative.
    auto view_stride = [](const placement& p) {
        return p.bottom_up ? -std::ptrdiff_t(p.stride) : std::ptrdiff_t(p.stride);
    };
    const plv_source_view source{b.source.base + laid.source.lead + laid.source.row_offset(0, at.h),
                                 view_stride(laid.source),
                                 at.w,
                                 at.h,
                                 int(at.x),
                                 at.y,
                                 c.bits,
                                 c.palette.empty() ? nullptr : c.palette.data(),
                                 laid.source.first_bit};
    plv_view target{b.target.base + laid.target.lead + laid.target.row_offset(0, at.h),
                    view_stride(laid.target),
                    at.w,
                    at.h,
                    int(at.x),
                    at.y,
                    tbits,
                    laid.target.first_bit};
    guarded_block* watched[] = {&b.source, &b.target};
    routine_call call{routine, &source, &target, context, classes, {}, {}};
    laid.fault = call_watched(watched, 2, call_routine, &call, ends_on_fault, time_limit);
    laid.seen = call.seen;
    laid.thrown = std::move(call.thrown);
    return laid;
}

// The rows layout: the rows whose guard page after them the call touched,
// from the pages it opened (the last row's is the block's own guard).
void count_touched_rows(const guarded_block& g, const placement& p, fault_facts& ff)
{
    const int h = p.height();
    ff.touched_rows = 0;
    ff.touched_rows_cut = g.opened_count == guarded_block::most_opened;
    for (int i = 0; i < g.opened_count; ++i) {
        const std::uint8_t* page = g.opened[i];
        int row = -1;
        if (page >= g.base && page < g.base + g.size && g.row_guard_pitch)
            row = int(std::size_t(page - g.base) / g.row_guard_pitch);
        else if (page == g.base + g.size)
            row = h - 1;
        if (row < 0 || row >= h)
            continue;
        if (ff.touched_rows++ == 0)
            ff.touched_first_row = ff.touched_last_row = row;
        ff.touched_first_row = std::min(ff.touched_first_row, row);
        ff.touched_last_row = std::max(ff.touched_last_row, row);
    }
}

// A time limit in words: "2 s", "250 ms".
std::string limit_words(int ms)
{
    return ms % 1000 ? std::to_string(ms) + " ms" : std::to_string(ms / 1000) + " s";
}

// The words of a fault that a signal's number or the instruction tells.
std::string fault_words(const call_fault& cf, int time_limit)
{
    switch (cf.kind) {
    case PLV_FAULT_RAISED: {
        const char* name = signal_name(cf.signal);
        const std::string signal = name ? name : "signal " + std::to_string(cf.signal);
        // SIGABRT tells no more than that: abort(), a failed assert() or a raise.
        if (cf.signal == SIGABRT)
            return "the routine raised SIGABRT, as abort() and a failed assert() do";
        return "the routine raised " + signal;
    }
    case PLV_FAULT_BREAKPOINT:
        return "the routine hit a breakpoint (int3)";
    case PLV_FAULT_TIMEOUT:
        return "the routine did not return within " + limit_words(time_limit);
    case PLV_FAULT_TRAP:
        return "the routine ran ud2, a trap, as __builtin_trap() and code a compiler takes for "
               "unreachable do";
    default:
        return "";
    }
}

// The fault of one call: how it ended, or its first touch of a guard page.
void find_fault(const plv_check& c, const buffers& b, const laid_crop& laid, finding& f)
{
    const call_fault& cf = laid.fault;
    // A touch of a guard page that could not be opened (more guard pages
    // touched in one call than a block keeps open) ended the call: it is a
    // guard touch all the same, not a touch outside the buffers.
    const auto* at = reinterpret_cast<const std::uint8_t*>(cf.address);
    const bool on_guard = cf.kind == PLV_FAULT_OUTSIDE && cf.has_address &&
                          (in_guard(b.source, at) || in_guard(b.target, at));
    if (cf.kind > 0 && cf.kind != PLV_FAULT_GUARD && !on_guard) {
        add(f, PLV_FAULT);
        f.faulted.kind = cf.kind;
        f.faulted.signal = cf.signal;
        f.faulted.reason = fault_words(cf, c.options.time_limit);
        f.faulted.access = cf.access;
        f.faulted.address = cf.has_address ? cf.address : 0;
        // Where the first rows lie (the view's pixels), modulo 16.
        const auto first_row = [](const guarded_block& g, const placement& p, int h) {
            return reinterpret_cast<std::uintptr_t>(g.base + p.lead + p.row_offset(0, h));
        };
        const int h = laid.source.height();
        f.faulted.source_modulo_16 = int(first_row(b.source, laid.source, h) % 16);
        f.faulted.target_modulo_16 = int(first_row(b.target, laid.target, h) % 16);
        if (cf.kind == PLV_FAULT_NO_ADDRESS) {
            const int width = aligned_access_width(cf.code, sizeof cf.code);
            f.faulted.width = width;
            f.faulted.reason = protection_words(
                width,
                {b.source.base + laid.source.lead, laid.source.stride, h, laid.source.bottom_up},
                {b.target.base + laid.target.lead, laid.target.stride, h, laid.target.bottom_up});
        }
        return;
    }
    // The blocks whose guards the call touched, the first touched first (a
    // touch that ended the call came last).
    const guarded_block* touched[2];
    int n = 0;
    for (const guarded_block* g : {&b.source, &b.target})
        if (g->touched || (on_guard && in_guard(*g, at)))
            touched[n++] = g;
    auto when = [](const guarded_block* g) { return g->touched ? g->touched_when : UINT64_MAX; };
    if (n == 2 && when(touched[1]) < when(touched[0]))
        std::swap(touched[0], touched[1]);
    for (int i = 0; i < n; ++i) {
        const guarded_block* g = touched[i];
        const bool target = g == &b.target;
        const placement& p = target ? laid.target : laid.source;
        finding one;
        place_touch(one, g->touched ? g->touched_at : at, g->base + p.lead, p);
        const int access = g->touched ? g->access : cf.access;
        fault_facts& ff = f.faulted;
        if (i == 1) {
            ff.other_touch = 1;
            ff.other_access = access;
            ff.other_in_target = target;
            ff.other_offset = one.faulted.offset;
            ff.other_row = one.faulted.row;
            ff.other_row_offset = one.faulted.row_offset;
            continue;
        }
        add(f, PLV_FAULT);
        ff.kind = PLV_FAULT_GUARD;
        ff.access = access;
        ff.in_target = target;
        ff.offset = one.faulted.offset;
        ff.row = one.faulted.row;
        ff.row_offset = one.faulted.row_offset;
        if (p.gap)
            count_touched_rows(*g, p, ff);
    }
}

// What the routine did of its own that ended or spoiled its call, where no
// fault of memory came first: an exception, plv_check_fail, the convention
// broken.
void find_routine_fault(const laid_crop& laid, finding& f)
{
    if (has(f, PLV_FAULT))
        return;
    auto fault = [&](int kind, std::string reason) {
        add(f, PLV_FAULT);
        f.faulted.kind = kind;
        f.faulted.reason = std::move(reason);
    };
    if (!laid.thrown.empty()) {
        fault(PLV_FAULT_THREW, "the routine " + laid.thrown);
    } else if (laid.fault.kind == failed_call) {
        fault(PLV_FAULT_FAILED, std::string("the routine failed: ") + fail_reason);
    } else if (laid.seen.broken) {
        fault(PLV_FAULT_CONVENTION, convention_words(laid.seen));
        f.faulted.convention = laid.seen.broken;
        convention_values(laid.seen, f.faulted.convention_entry, f.faulted.convention_return);
    }
}

// How a run packs its pixels smaller than a byte, and a row's worth of
// scratch to read a row in.
struct packing {
    bool lsb_first;
    std::uint8_t* line;  // the widest target row's bytes
};

// The target's rows against the reference's (expected: rows of the crop's
// bytes, its first pixel at bit 0): every pixel of every row, the used bits
// of a row's last byte included, into f.c; and how many of the differing
// pixels hold the source's poison (f.poison_pixels, said only where it is
// far more frequent than the picture's own pixels of that value make it by
// chance). Returns whether every differing pixel holds the target's poison:
// the routine did not write them. The bits of a row's bytes before its first
// pixel and after its last are not compared.
bool compare_rows(const std::uint8_t* first, const placement& tp,
                  const std::vector<std::uint8_t>& expected, const crop& at, int tbits,
                  std::uint8_t target_poison, std::uint8_t source_poison, const packing& pk,
                  finding& f)
{
    comparison& cmp = f.c;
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
            const long long px = at.x + i, py = at.y + r;
            if (cmp.pixels++ == 0) {
                cmp.first_x = cmp.left = cmp.right = px;
                cmp.first_y = cmp.top = py;
                cmp.expected_value = pixel_value(want, 0, i, tbits, pk.lsb_first);
                cmp.actual_value = pixel_value(got, tp.first_bit, i, tbits, pk.lsb_first);
            }
            cmp.left = std::min(cmp.left, px);
            cmp.right = std::max(cmp.right, px);
            cmp.bottom = py;
        }
    }
    if (poison_pixels >= 16 && poison_pixels > 4 * (poison_expected + 1))
        f.poison_pixels = poison_pixels;
    return all_unwritten;
}

// A crop's rows of tbits-wide pixels, its first pixel at row bit first_bit,
// as a picture of one byte a pixel, as the cause finder reads them.
picture unpacked(const std::uint8_t* first, std::size_t stride, int first_bit, const crop& at,
                 int tbits, bool lsb_first, bool bottom_up = false)
{
    picture p;
    p.format = pmt_format;
    p.width = at.w;
    p.height = at.h;
    p.has_origin = true;
    p.x = int(at.x);
    p.y = at.y;
    p.pixels.resize(std::size_t(at.w) * at.h);
    for (int r = 0; r < at.h; ++r)
        for (int i = 0; i < at.w; ++i)
            p.pixels[std::size_t(r) * at.w + i] =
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

// The cause of a difference: the target not written at all; else what the
// cause finder makes of the rows, unpacked to a byte a pixel or to a value a
// pixel of up to 64 bits (none for wider pixels).
void find_difference_cause(const std::uint8_t* first, const placement& tp,
                           const std::vector<std::uint8_t>& expected, const crop& at, int tbits,
                           bool lsb_first, bool all_unwritten, int laid_pitch, finding& f)
{
    if (all_unwritten) {
        f.has_cause = true;
        f.cause = plv_cause{};
        f.cause.kind = PLV_CAUSE_NOT_WRITTEN;
        f.cause.value = -1;
        f.cause.predicted = -1;
        return;
    }
    if (tbits > 64)
        return;  // causes are found on pixels of up to 64 bits
    const cause_found found =
        tbits <= 8
            ? find_cause(
                  unpacked(expected.data(), bytes_of(at.w, tbits), 0, at, tbits, lsb_first),
                  unpacked(first, tp.stride, tp.first_bit, at, tbits, lsb_first, tp.bottom_up), f.c,
                  laid_pitch)
            : find_wide_cause(wide_values(expected.data(), bytes_of(at.w, tbits), at, tbits).data(),
                              wide_values(first, tp.stride, at, tbits, tp.bottom_up).data(), f.c,
                              laid_pitch);
    f.has_cause = true;
    f.cause = found.cause;
    f.detail = found.detail;
}

// Runs routine on one crop in one layout, and judges what it did: the call
// laid out and watched, its fault, its overrun, the source, the target's
// pixels, the verdict.
finding run_layout(const plv_check& c, plv_routine* routine, void* context, const run_place& where,
                   buffers& b, const std::vector<std::uint8_t>& expected, const crop& at,
                   const packing& pk)
{
    const std::uint8_t poison = placed_by_x(where.layout) ? aligned_poison : end_poison;
    const std::uint8_t target_poison = std::uint8_t(~poison);
    const laid_crop laid = call_laid_out(c, routine, context, b, where, poison, target_poison, at,
                                         true, c.options.convention, c.options.time_limit);
    finding f;
    f.c.expected_area = f.c.actual_area = f.c.compared = {at.x, at.y, at.w, at.h};
    find_fault(c, b, laid, f);
    find_routine_fault(laid, f);
    find_overrun(b.target, laid.target, at.h, f);
    if (!source_as_laid(c, b.source, laid.source, at))
        add(f, PLV_SOURCE_CHANGED);
    // A call that a fault ended left its target unfinished: its pixels say
    // nothing more. A touch of a guard page was stepped over, and a call
    // that broke the convention returned: each went on to its end.
    if (!has(f, PLV_FAULT) || f.faulted.kind == PLV_FAULT_GUARD ||
        f.faulted.kind == PLV_FAULT_CONVENTION) {
        const int tbits = c.options.target_bits_per_pixel;
        const std::uint8_t* first = b.target.base + laid.target.lead;
        const bool unwritten =
            compare_rows(first, laid.target, expected, at, tbits, target_poison, poison, pk, f);
        if (f.c.pixels) {
            add(f, PLV_DIFFERS);
            find_difference_cause(first, laid.target, expected, at, tbits, pk.lsb_first, unwritten,
                                  int(laid.source.stride * 8 / std::size_t(c.bits)), f);
        }
    }
    return f;
}

// The reference's output of a crop, row_bytes a row with the unused bits of
// each row's last byte cleared. Fails with the trouble.
failure reference_output(plv_check& c, plv_routine* reference, void* context, const crop& at,
                         std::vector<std::uint8_t>& out)
{
    const int tbits = c.options.target_bits_per_pixel;
    const std::size_t rb = bytes_of(at.w, tbits);
    out.assign(rb * std::size_t(at.h), 0);
    if (!reference) {
        for (int r = 0; r < at.h; ++r)
            copy_bits(c.pixels.data() + std::size_t(at.y + r) * c.row_bytes,
                      std::size_t(at.x) * c.bits, out.data() + std::size_t(r) * rb, 0,
                      std::size_t(at.w) * c.bits, c.options.lsb_first);
        return "";
    }
    buffers& b = c.reference_room;
    // The reference is given its crops at a byte's first bit: its output
    // stands for every layout's.
    const laid_crop laid = call_laid_out(c, reference, context, b, {PLV_LAYOUT_ALIGNED, -1, false},
                                         aligned_poison, aligned_poison, at, false, 0, 0);
    const std::string crop = " on the crop " + std::to_string(at.x) + "," + std::to_string(at.y) +
                             " (" + std::to_string(at.w) + "x" + std::to_string(at.h) + ")";
    // What the reference does of its own is trouble: it is the caller's code.
    if (!laid.thrown.empty())
        return "the reference routine " + laid.thrown + crop;
    if (laid.fault.kind == failed_call)
        return "the reference routine failed" + crop + ": " + fail_reason;
    finding f;
    find_overrun(b.target, laid.target, at.h, f);
    if (laid.fault.kind > 0 || b.source.touched || b.target.touched || has(f, PLV_OVERRUN) ||
        !source_as_laid(c, b.source, laid.source, at))
        return "the reference routine touched memory outside the crop" + crop;
    const std::uint8_t* written = b.target.base + laid.target.lead;
    for (int r = 0; r < at.h; ++r)
        std::memcpy(out.data() + std::size_t(r) * rb, written + std::size_t(r) * laid.target.stride,
                    rb);
    const int last_bits = int(std::size_t(at.w) * tbits % 8);
    if (last_bits)
        for (int r = 0; r < at.h; ++r)
            out[std::size_t(r) * rb + rb - 1] &= first_bits_mask(last_bits, c.options.lsb_first);
    return "";
}

// The figures of a finding's result, from the first layout that made it.
void take_figures(outcome& out, const finding& f, int result, int layout)
{
    switch (result) {
    case PLV_FAULT:
        out.fault_layout = layout;
        out.fault = f.faulted;
        break;
    case PLV_OVERRUN:
        out.overrun_layout = layout;
        out.overrun = f.overran;
        break;
    case PLV_SOURCE_CHANGED:
        out.changed_layout = layout;
        break;
    default:
        out.differs_layout = layout;
        out.c = f.c;
        out.has_cause = f.has_cause;
        out.cause = f.cause;
        out.detail = f.detail;
        out.poison_pixels = f.poison_pixels;
        break;
    }
}

// One crop's findings over its layouts: the worst decides the record (and
// its layout, the first that came to it), each finding's figures come from
// the first layout that made it.
outcome crop_outcome(const plv_check& c, const std::vector<finding>& found,
                     const std::vector<run_place>& places, int m, int k)
{
    outcome out;
    out.given_set = true;
    out.prefix = c.name;
    out.m = m;
    out.k = k;
    out.expected = c.name + "_" + std::to_string(m) + "_" + std::to_string(k);
    out.value_bits = c.options.target_bits_per_pixel;
    out.c = found[0].c;  // the compared area; the figures of a difference below
    bool rule_differs = false;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const finding& f = found[i];
        const int layout = places[i].layout;
        // Differences of a layout at the block's end, whose address follows
        // the crop's size, not x, are left out of the rule.
        rule_differs = rule_differs || has(f, PLV_FAULT) || has(f, PLV_OVERRUN) ||
                       (placed_by_x(layout) && f.found);
        for (const int result : severity)
            if (has(f, result) && !(out.findings & (1 << result))) {
                out.findings |= 1 << result;
                take_figures(out, f, result, layout);
            }
    }
    out.result = worst_of(out.findings);
    std::size_t worst = 0;  // the first call that came to the record's result
    for (std::size_t i = 0; i < found.size(); ++i)
        if (out.result != PLV_SAME && worst_of(found[i].found) == out.result) {
            worst = i;
            break;
        }
    out.layout = places[worst].layout;
    // What the record's call had where another call came to another result:
    // its target's alignment, against another alignment of its layout; its
    // crop at a bit offset, against a layout that starts it at bit 0.
    const run_place& w = places[worst];
    auto another_result = [&](auto&& where) {
        for (std::size_t i = 0; i < found.size(); ++i)
            if (where(places[i]) && worst_of(found[i].found) != out.result)
                return true;
        return false;
    };
    std::string had;
    out.detail.target_alignments = c.options.target_alignments;
    if (w.target_at >= 0 &&
        another_result([&](const run_place& p) { return p.layout == w.layout; })) {
        out.detail.target_alignment = w.target_at;
        had += ", the target at " + std::to_string(w.target_at) + " modulo " +
               std::to_string(c.options.target_alignments);
    }
    const int bit = first_bit_of(w.at_source_bit, w.layout, c.bits, m);
    if (bit && another_result([](const run_place& p) { return !placed_by_x(p.layout); })) {
        out.detail.bit_offset = bit;
        had += ", the source's first pixel at bit " + std::to_string(bit);
    }
    if (!had.empty())
        out.actual = "(" + std::string(layout_name(w.layout)) + " layout" + had + ")";
    out.rule_differs = rule_differs;
    return out;
}

// What a run checked, for its report: "64 crops (m 0-7, k 0-7, rows 5-397),
// 8 bits a pixel to 8, in the aligned and end layouts, the target at its
// source's alignment; each call held to the calling convention".
std::string checked_words(const plv_check& c)
{
    const plv_options& o = c.options;
    const int crops = (o.left_high - o.left_low + 1) * (o.right_high - o.right_low + 1);
    auto range = [](int a, int b) {
        return a == b ? std::to_string(a) : std::to_string(a) + "-" + std::to_string(b);
    };
    std::vector<std::string> names;
    for (const int layout : check_layouts)
        if (o.layouts & layout)
            names.push_back(layout_name(layout));
    std::string layouts;
    for (std::size_t i = 0; i < names.size(); ++i)
        layouts += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    std::string words = std::to_string(crops) + (crops == 1 ? " crop" : " crops") + " (m " +
                        range(o.left_low, o.left_high) + ", k " + range(o.right_low, o.right_high) +
                        ", rows " + range(o.top, c.height - 1 - o.bottom) + "), " +
                        std::to_string(c.bits) + (c.bits == 1 ? " bit" : " bits") + " a pixel to " +
                        std::to_string(o.target_bits_per_pixel) + ", in the " + layouts +
                        (names.size() == 1 ? " layout" : " layouts");
    words += o.target_alignments > 1
                 ? ", the target at each of " + std::to_string(o.target_alignments) + " alignments"
                 : ", the target at its source's alignment";
    if (!convention_checked())
        words += "; the calling convention not checked on this processor";
    else if (o.convention == PLV_CONVENTION_ALL)
        words += "; each call held to the calling convention";
    else if (o.convention) {
        static const char* const classes[] = {"the general registers",
                                              "xmm6-xmm15",
                                              "the stack pointer",
                                              "the direction flag",
                                              "the x87 stack",
                                              "the x87 control word",
                                              "MXCSR",
                                              "the upper vectors"};
        std::string but;
        for (int i = 0; i < 8; ++i)
            if (!(o.convention & (1 << i)))
                but += std::string(but.empty() ? "" : ", ") + classes[i];
        words += "; each call held to the calling convention, but for " + but;
    } else
        words += "; the calling convention not checked (left out)";
    if (o.time_limit)
        words += "; each call within " + limit_words(o.time_limit);
    if (!o.guard_pages)
        words += "; without guard pages";
    return words;
}

// Frees what a run's calls and findings held, as a run left by a jump needs.
void free_run_memory(plv_check& c)
{
    c.places = {};
    c.found = {};
    c.line = {};
}

// Allocates the run's buffers in the check. Returns false when out of memory.
bool allocate_room(plv_check& c, bool with_reference)
{
    const plv_options& o = c.options;
    const int h = c.height - o.top - o.bottom;
    const int widest = c.width - o.left_low - o.right_low;
    const int most_bits = std::max(c.bits, o.target_bits_per_pixel);
    // The widest stride of the layouts asked for: the odd one's may be one
    // byte past the padded row, and a row at a bit offset one byte longer.
    const std::size_t odd = (o.layouts & PLV_LAYOUT_ODD) ? 1 : 0;
    const std::size_t bit_offset = most_bits < 8 ? 1 : 0;
    const std::size_t stride = std::size_t(round_up(
        bytes_of(widest, most_bits) + bit_offset + std::size_t(o.padding) + odd, address_period));
    const std::size_t block = address_period + stride * std::size_t(h);
    const bool guarded = o.guard_pages == 1;
    if (o.layouts & PLV_LAYOUT_ROWS) {
        // A row's pages and a guard page after them, a row at a time; the
        // last row's guard page is the block's own.
        const std::size_t page = page_size();
        c.rows_pitch = (bytes_of(widest, most_bits) + page - 1) / page * page + page;
        const std::size_t rows_block = c.rows_pitch * std::size_t(h) - page;
        for (guarded_block* g : {&c.rows_room.source, &c.rows_room.target})
            if (!allocate_guarded(rows_block, guarded, *g) ||
                (guarded && !guard_rows(*g, c.rows_pitch)))
                return false;
    }
    return allocate_guarded(block, guarded, c.room.source) &&
           allocate_guarded(block, guarded, c.room.target) &&
           (!with_reference || (allocate_guarded(block, guarded, c.reference_room.source) &&
                                allocate_guarded(block, guarded, c.reference_room.target)));
}

int run_check(plv_check& c, plv_routine* routine, plv_routine* reference, void* context)
{
    const plv_options& o = c.options;
    if (!c.problem.empty())
        return c.error = c.problem, 2;
    if (!routine)
        return c.error = "no routine to check", 2;
    if (!reference && c.bits != o.target_bits_per_pixel)
        return c.error = "no reference routine, and the target's bits per pixel are not the "
                         "source's, so a plain copy cannot stand for one",
               2;
    // The reference's own room only where there is a reference to call.
    if (!allocate_room(c, reference != nullptr))
        return c.error = "out of memory", 2;
    const int h = c.height - o.top - o.bottom;
    std::vector<outcome>& outcomes = c.outcomes;
    std::vector<std::uint8_t>& expected = c.expected;
    outcomes.clear();
    // Every call of a crop: each layout, and in those placed by x each
    // target alignment asked for.
    std::vector<run_place>& places = c.places;
    places.clear();
    for (const int layout : check_layouts)
        if (o.layouts & layout) {
            const int alignments = placed_by_x(layout) ? o.target_alignments : 1;
            for (int a = 0; a < alignments; ++a)
                places.push_back({layout, alignments > 1 ? a : -1, o.bit_offsets == 1});
        }
    std::vector<finding>& found = c.found;
    found.assign(places.size(), finding{});
    c.line.assign(bytes_of(c.width - o.left_low - o.right_low, o.target_bits_per_pixel), 0);
    const packing pk{o.lsb_first == 1, c.line.data()};
    for (int k = o.right_low; k <= o.right_high; ++k)
        for (int m = o.left_low; m <= o.left_high; ++m) {
            const crop at{m, o.top, c.width - m - k, h};
            calling = {m, k, 0, true};
            if (const failure trouble = reference_output(c, reference, context, at, expected);
                stopped || trouble)
                return c.error = stopped ? std::string(stop_reason) : trouble.reason, 2;
            for (std::size_t i = 0; i < places.size(); ++i) {
                buffers& room = places[i].layout == PLV_LAYOUT_ROWS ? c.rows_room : c.room;
                calling = {m, k, places[i].layout, false};
                found[i] = run_layout(c, routine, context, places[i], room, expected, at, pk);
                if (stopped)
                    return c.error = stop_reason, 2;
            }
            outcomes.push_back(crop_outcome(c, found, places, m, k));
        }
    run_facts facts;
    facts.with_sets = true;
    facts.checked = checked_words(c);
    c.result = make_result(outcomes, {}, facts);
    outcomes = {};
    free_run_memory(c);
    return c.result->totals.compared == c.result->totals.same ? 0 : 1;
}

}  // namespace

extern "C" {

const char* plv_version(void) { return PLV_VERSION; }

void plv_default_options(plv_options* o)
{
    if (!o)
        return;
    *o = plv_options{};
    o->size = sizeof *o;
    o->left_low = 0;
    o->left_high = 7;
    o->right_low = 0;
    o->right_high = 7;
    o->top = 5;
    o->bottom = 2;
    o->target_bits_per_pixel = 8;
    o->padding = 64;
    o->guard_pages = 1;
    o->layouts = PLV_LAYOUT_ALIGNED | PLV_LAYOUT_END;
    o->name = "tst";
    o->target_alignments = 1;
    o->source_bits_per_pixel = 8;
    o->lsb_first = 0;
    o->bit_offsets = 1;
    o->convention = PLV_CONVENTION_ALL;
}

plv_check* plv_check_new(const plv_source_view* given, const unsigned char* palette,
                         const plv_options* options)
{
    recover_abandoned();
    auto* c = new (std::nothrow) plv_check;
    if (!c)
        return nullptr;
    try {
        c->problem = take_options(options, c->options).reason;
        c->name = c->options.name ? c->options.name : "";
        c->options.name = c->name.c_str();
        if (given) {
            c->width = given->width;
            c->height = given->height;
            c->bits = given->bits_per_pixel;
            if (c->problem.empty())
                c->problem = check_picture(*given).reason;
        } else {
            c->width = 640;
            c->height = 400;
            c->bits = c->options.source_bits_per_pixel;
        }
        if (c->problem.empty())
            c->problem = check_options(c->options, c->width, c->height, c->bits).reason;
        if (!c->problem.empty())
            return c;
        c->row_bytes = bytes_of(c->width, c->bits);
        const std::size_t bytes = c->row_bytes * std::size_t(c->height);
        try {
            c->pixels.assign(bytes, 0);
        } catch (const std::bad_alloc&) {
            c->problem =
                "out of memory for the picture's copy (" + std::to_string(bytes) + " bytes)";
            return c;
        }
        // The caller's palette, else the default picture's own (of indices:
        // up to 8 bits a pixel).
        if (palette)
            c->palette.assign(palette, palette + 768);
        else if (!given && c->bits <= 8)
            for (int i = 0; i < 768; ++i)
                c->palette.push_back(sample_palette_byte(i));
        const sample_plan sample = given ? sample_plan() : plan_sample(c->width, c->height);
        for (int y = 0; y < c->height; ++y) {
            std::uint8_t* row = c->pixels.data() + std::size_t(y) * c->row_bytes;
            if (given)
                std::memcpy(row, given->pixels + std::ptrdiff_t(y) * given->stride, c->row_bytes);
            else
                sample_row_at(sample, y, c->bits, row);
            // The default picture packed in the run's order; a picture given
            // is in it already.
            if (!given && c->bits < 8 && c->options.lsb_first == 1)
                flip_pixel_order(row, c->row_bytes, c->bits);
        }
    } catch (const std::bad_alloc&) {
        delete c;
        return nullptr;
    }
    return c;
}

const char* plv_check_error(const plv_check* c)
{
    recover_abandoned();
    return c ? c->error.c_str() : "no check";
}

const plv_result* plv_check_result(const plv_check* c)
{
    recover_abandoned();
    return c ? c->result : nullptr;
}

void plv_check_free(plv_check* c)
{
    recover_abandoned();
    if (!c)
        return;
    if (running == c) {
        c->free_after_run = true;  // freed from inside its own run: at the run's end
        return;
    }
    free_buffers(c->room);
    free_buffers(c->reference_room);
    free_buffers(c->rows_room);
    plv_result_free(c->result);
    delete c;
}

void plv_check_stop(const char* reason)
{
    recover_abandoned();
    if (!running)
        return;
    const char* why = reason && *reason ? reason : "the routine stopped the run";
    std::snprintf(stop_reason, sizeof stop_reason, "%s", why);
    stopped = true;
    stop_call(stopped_call);
}

void plv_check_fail(const char* reason)
{
    recover_abandoned();
    if (!running)
        return;
    const char* why = reason && *reason ? reason : "no reason given";
    std::snprintf(fail_reason, sizeof fail_reason, "%s", why);
    stop_call(failed_call);
}

int plv_check_run(plv_check* c, plv_routine* routine, plv_routine* reference, void* context)
{
    recover_abandoned();
    watch_exits(exit_in_routine);
    if (!c)
        return 2;
    if (c == running)
        return 2;  // its own run, from inside a routine: left as it is
    plv_result_free(c->result);
    c->result = nullptr;
    c->error.clear();
    c->ran = true;
    if (running) {
        c->error = "a check is already running in this thread (a check run from inside a routine)";
        return 2;
    }
    if (!begin_watching()) {
        c->error = "out of memory";
        return 2;
    }
    running = c;
    stopped = false;
    int status = 2;
    try {
        status = run_check(*c, routine, reference, context);
    } catch (const std::bad_alloc&) {
        c->error = "out of memory";
        status = 2;
    }
    running = nullptr;
    stopped = false;
    end_watching();
    free_buffers(c->room);
    free_buffers(c->reference_room);
    free_buffers(c->rows_room);
    if (c->free_after_run) {
        plv_result_free(c->result);
        delete c;
    }
    return status;
}

char* plv_check_report(const plv_check* c, int format)
{
    recover_abandoned();
    if (!c || !c->ran || format < PLV_TEXT || format > PLV_JUNIT)
        return nullptr;
    std::string text;
    try {
        if (!c->result)
            text = trouble_report(c->error, c->name, format);
        else
            text = format == PLV_JSON    ? json_report(*c->result)
                   : format == PLV_JUNIT ? junit_report(*c->result)
                                         : text_report(*c->result);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out)
        std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

int plv_check_write(const plv_check* c, FILE* out, int format)
{
    if (!out)
        return -1;
    char* text = plv_check_report(c, format);
    if (!text)
        return -1;
    const bool written = std::fputs(text, out) >= 0;
    std::free(text);
    return written && std::fflush(out) == 0 && !std::ferror(out) ? 0 : -1;
}

}  // extern "C"
