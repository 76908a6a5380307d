#include "fault_findings.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <utility>

#include "access_width.h"
#include "protection_words.h"
#include "routine_words.h"

// A time limit in words: "2 s", "250 ms".
std::string limit_words(int ms)
{
    return ms % 1000 ? std::to_string(ms) + " ms" : std::to_string(ms / 1000) + " s";
}

namespace {

// The calling convention's classes are the system's bits as they are.
static_assert(int(PLV_CONVENTION_REGISTERS) == int(convention_registers) &&
              int(PLV_CONVENTION_VECTOR_REGISTERS) == int(convention_vector_registers) &&
              int(PLV_CONVENTION_STACK_POINTER) == int(convention_stack_pointer) &&
              int(PLV_CONVENTION_DIRECTION_FLAG) == int(convention_direction_flag) &&
              int(PLV_CONVENTION_X87_STACK) == int(convention_x87_stack) &&
              int(PLV_CONVENTION_X87_CONTROL) == int(convention_x87_control) &&
              int(PLV_CONVENTION_MXCSR) == int(convention_mxcsr) &&
              int(PLV_CONVENTION_UPPER_VECTORS) == int(convention_upper_vectors));

// The fault kind of a call's end (plorvane/result.h), and of an access.
int fault_kind_of(call_end end)
{
    switch (end) {
    case call_outside:
        return PLV_FAULT_OUTSIDE;
    case call_no_address:
        return PLV_FAULT_NO_ADDRESS;
    case call_misaligned:
        return PLV_FAULT_MISALIGNED;
    case call_bus:
        return PLV_FAULT_BUS;
    case call_illegal:
        return PLV_FAULT_ILLEGAL;
    case call_divide:
        return PLV_FAULT_DIVIDE;
    case call_arithmetic:
        return PLV_FAULT_ARITHMETIC;
    case call_raised:
        return PLV_FAULT_RAISED;
    case call_stack:
        return PLV_FAULT_STACK;
    case call_breakpoint:
        return PLV_FAULT_BREAKPOINT;
    case call_trap:
        return PLV_FAULT_TRAP;
    case call_timeout:
        return PLV_FAULT_TIMEOUT;
    case call_failed:
        return PLV_FAULT_FAILED;
    case call_returned:
    case call_stopped:
        break;
    }
    return PLV_FAULT_NONE;
}
int access_of(memory_access a)
{
    return a == access_reading   ? PLV_ACCESS_READ
           : a == access_writing ? PLV_ACCESS_WRITE
                                 : PLV_ACCESS_UNKNOWN;
}

// Where a touch of a guard page lies in the crop's terms: the row it lies
// beside and how far from its end or start.
struct touch {
    long long offset;
    int row;
    long long row_offset;
};
touch place_touch(const std::uint8_t* at, const std::uint8_t* first, const placement& p)
{
    const long long o = at - first;
    const int h = p.height();
    // Rows with no bytes between them (the tight layout): a byte past the
    // last row's end is as much the next row's first, so only the distance
    // is told, as past the last row's end.
    if (o >= (long long)p.span && p.stride == p.row_bytes)
        return {o - (long long)p.span + 1, p.crop_row(h - 1, h), o - (long long)p.span + 1};
    if (o >= (long long)p.span) {
        const long long r = o / (long long)p.stride, within = o - r * (long long)p.stride;
        // Bottom-up, rows past the highest are before the first: -1 on.
        return {o - (long long)p.span + 1,
                int(std::min<long long>(p.bottom_up ? h - 1 - r : r, 1LL << 30)),
                within >= (long long)p.row_bytes ? within - (long long)p.row_bytes + 1 : 0};
    }
    if (o >= 0) {  // the guard page after a row (the rows layout)
        const long long r = o / (long long)p.stride, within = o - r * (long long)p.stride;
        return {0, int(r), within - (long long)p.row_bytes + 1};
    }
    // Negative: before the lowest pixel, the first row's or (bottom-up) the last's.
    return {o, p.crop_row(0, h), o};
}

// The rows layout: the rows whose guard page after them the call touched,
// from the pages it opened (the last row's is the block's own guard).
void count_touched_rows(const guarded_block& g, const placement& p, plv_detail& ff)
{
    const int h = p.height();
    ff.touched_rows = 0;
    ff.touched_rows_cut = g.opened_count == guarded_block::most_opened;
    for (int i = 0; i < g.opened_count; ++i) {
        const std::uint8_t* page = g.opened[i];
        int row = -1;
        // A crop shorter than the block lies at its end: its first row in
        // the block's unit lead / pitch.
        if (page >= g.base && page < g.base + g.size && g.row_guard_pitch)
            row = int(std::size_t(page - g.base) / g.row_guard_pitch) -
                  int(p.lead / g.row_guard_pitch);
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

// The words of a fault that a signal's number or the instruction tells.
std::string fault_words(const call_fault& cf, int time_limit)
{
    switch (cf.kind) {
    case call_raised: {
        const char* name = signal_name(cf.signal);
        const std::string signal = name ? name : "signal " + std::to_string(cf.signal);
        // SIGABRT tells no more than that: abort(), a failed assert() or a raise.
        if (cf.signal == SIGABRT)
            return "the routine raised SIGABRT, as abort() and a failed assert() do";
        return "the routine raised " + signal;
    }
    case call_breakpoint:
        return "the routine hit a breakpoint (int3)";
    case call_timeout:
        return "the routine did not return within " + limit_words(time_limit);
    case call_trap:
        return "the routine ran ud2, a trap, as __builtin_trap() and code a compiler takes for "
               "unreachable do";
    default:
        return "";
    }
}

}  // namespace

bool find_fault(const plv_check& c, const buffers& b, const laid_crop& laid, outcome& f)
{
    plv_record& r = f.record;
    plv_detail& d = f.detail;
    const call_fault& cf = laid.fault;
    // Every block of the call, a plane each: source planes, then target.
    struct watched_plane {
        const guarded_block* block;
        const placement* laid;
        const crop* area;
        bool target;
        const char* name;  // "" where its buffer is one plane
    };
    watched_plane blocks[2 * PLV_MAX_PLANES];
    int count = 0;
    for (int i = 0; i < laid.source_planes; ++i)
        blocks[count++] = {&b.source[i], &laid.source[i], &laid.source_area[i], false,
                           laid.source_planes > 1 ? c.source_format.plane[i].name : ""};
    for (int i = 0; i < laid.target_planes; ++i)
        blocks[count++] = {&b.target[i], &laid.target[i], &laid.target_area[i], true,
                           laid.target_planes > 1 ? c.target_format.plane[i].name : ""};
    // A touch of a guard page that could not be opened (more guard pages
    // touched in one call than a block keeps open) ended the call: it is a
    // guard touch all the same, not a touch outside the buffers.
    const auto* at = reinterpret_cast<const std::uint8_t*>(cf.address);
    bool on_guard = false;
    for (int i = 0; i < count; ++i)
        on_guard = on_guard ||
                   (cf.kind == call_outside && cf.has_address && in_guard(*blocks[i].block, at));
    if (cf.kind > call_returned && !on_guard) {
        r.fault_kind = fault_kind_of(cf.kind);
        r.fault_signal = cf.signal;
        f.reason = fault_words(cf, c.options.time_limit);
        r.fault_access = access_of(cf.access);
        r.fault_address = cf.has_address ? cf.address : 0;
        // Where the first planes' first rows lie (the views' pixels), modulo 16.
        const auto first_row = [](const guarded_block& g, const placement& p, int h) {
            return reinterpret_cast<std::uintptr_t>(g.base + p.lead + p.row_offset(0, h));
        };
        const placement &sp = laid.source[0], &tp = laid.target[0];
        const int sh = laid.source_area[0].h, th = laid.target_area[0].h;
        r.source_modulo_16 = int(first_row(b.source[0], sp, sh) % 16);
        r.target_modulo_16 = int(first_row(b.target[0], tp, th) % 16);
        if (cf.kind == call_no_address) {
            const int width = aligned_access_width(cf.code, sizeof cf.code);
            d.access_width = width;
            // Every plane's rows as the routine was given them.
            given_rows rows[2][PLV_MAX_PLANES];
            for (int i = 0; i < count; ++i) {
                const watched_plane& w = blocks[i];
                const int side = w.target ? 1 : 0, index = w.target ? i - laid.source_planes : i;
                rows[side][index] = {w.block->base + w.laid->lead, w.laid->stride, w.area->h,
                                     w.laid->bottom_up, w.name};
            }
            f.reason = protection_words(width, {rows[0], laid.source_planes},
                                        {rows[1], laid.target_planes});
        }
        return true;
    }
    // The blocks whose guards the call touched, the first touched first (a
    // touch that ended the call came last); the first two are told.
    const watched_plane* touched[2 * PLV_MAX_PLANES];
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const guarded_block& g = *blocks[i].block;
        if (g.touched || (on_guard && in_guard(g, at)))
            touched[n++] = &blocks[i];
    }
    auto when = [](const watched_plane* w) {
        return w->block->touched ? w->block->touched_when : UINT64_MAX;
    };
    std::stable_sort(touched, touched + n, [&](const watched_plane* x, const watched_plane* y) {
        return when(x) < when(y);
    });
    for (int i = 0; i < n && i < 2; ++i) {
        const watched_plane& w = *touched[i];
        const guarded_block* g = w.block;
        const placement& p = *w.laid;
        const touch one = place_touch(g->touched ? g->touched_at : at, g->base + p.lead, p);
        const int access = access_of(g->touched ? g->access : cf.access);
        if (i == 1) {
            d.other_touch = 1;
            d.other_access = access;
            d.other_in_target = w.target;
            d.other_offset = one.offset;
            d.other_row = one.row;
            d.other_row_offset = one.row_offset;
            d.other_plane = w.name;
            d.other_plane_width = w.area->w;
            d.other_plane_height = w.area->h;
            continue;
        }
        r.fault_kind = PLV_FAULT_GUARD;
        r.fault_access = access;
        r.fault_in_target = w.target;
        r.fault_offset = one.offset;
        r.fault_row = one.row;
        r.fault_row_offset = one.row_offset;
        d.fault_plane = w.name;
        d.fault_plane_width = w.area->w;
        d.fault_plane_height = w.area->h;
        if (p.gap)
            count_touched_rows(*g, p, d);
    }
    return n > 0;
}

bool find_routine_fault(const laid_crop& laid, const char* failed_with, outcome& f)
{
    auto fault = [&](int kind, std::string reason) {
        f.record.fault_kind = kind;
        f.reason = std::move(reason);
        return true;
    };
    if (!laid.thrown.empty())
        return fault(PLV_FAULT_THREW, "the routine " + laid.thrown);
    if (laid.fault.kind == call_failed)
        return fault(PLV_FAULT_FAILED, std::string("the routine failed: ") + failed_with);
    if (!laid.seen.broken)
        return false;
    fault(PLV_FAULT_CONVENTION, convention_words(laid.seen));
    f.detail.convention = laid.seen.broken;
    convention_values(laid.seen, f.detail.convention_entry, f.detail.convention_return);
    return true;
}
