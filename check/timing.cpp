/*
 * Times each routine beside a reference on the same crops and places and turns the samples into
 * nanoseconds a pixel, spreads and a speed-up. time_crops checks and allocates, then walks
 * variants, crops and places, handing each to time_one. That calls both sides through
 * call_laid_out with timed_calls as the routine, so the clock is read inside the watched call and
 * the times come back through sample_calls. middle_of reduces the samples, and one plv_timing is
 * appended to c.speed, which is summarised once the walk is over. The sample count and length are
 * relied on to be within the ranges take_time_options accepts.
 */
#include "timing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "layout_geometry.h"
#include "poison.h"
#include "run.h"
#include "run_buffers.h"
#include "speed_summary.h"
#include "system/time_counter.h"
#include "watched_call.h"

namespace {

// A sample: calls of one routine, made and timed inside one watched call.
struct sample_calls {
    plv_routine* routine;
    void* context;
    int calls;
    // Totals of the whole sample, written by timed_calls and divided by calls only in time_one.
    std::uint64_t ns = 0, ticks = 0;
};

// Has a routine's signature so that call_laid_out can call it in a routine's place; arg must point
// to a sample_calls. The cost of the loop and of the call through a pointer is in both sides'
// times alike.
void timed_calls(const plv_source_view* s, plv_view* t, void* arg)
{
    auto* b = static_cast<sample_calls*>(arg);
    // The counter is read outside the clock at both ends, so ticks also span the clock reads; with
    // many calls a sample that share becomes small.
    const std::uint64_t ticks = cycle_count();
    const std::uint64_t ns = monotonic_ns();
    for (int i = 0; i < b->calls; ++i)
        b->routine(s, t, b->context);
    b->ns = monotonic_ns() - ns;
    b->ticks = cycle_count() - ticks;
}

// The reference where none is given: each plane's rows copied, their bytes
// from the one the first pixel lies in (at the view's bit offset) to the
// one the last lies in.
void plain_copy(const plv_source_view* s, plv_view* t, void*)
{
    for (int i = 0; i < s->plane_count; ++i) {
        const plv_source_plane& from = s->planes[i];
        const plv_plane& to = t->planes[i];
        // Only the first plane can start inside a byte; the others are copied from bit 0.
        const int offset = i == 0 ? s->bit_offset : 0;
        // Offset 3 and 10 units of 1 bit give (3 + 10 + 7) / 8 = 2 bytes, as bits 3 to 12 touch
        // two bytes. 1LL keeps the product out of int.
        const std::size_t bytes =
            std::size_t((offset + 1LL * from.width * from.bits_per_unit + 7) / 8);
        // A negative stride steps upwards from the first row, so y is made signed and pointer-wide
        // before the product.
        for (int y = 0; y < from.height; ++y)
            std::memcpy(to.pixels + std::ptrdiff_t(y) * to.stride,
                        from.pixels + std::ptrdiff_t(y) * from.stride, bytes);
    }
}

// The median of v and its interquartile range over the median.
struct middle {
    // spread is a fraction of the median, not a time: 0.25 means the middle half of the samples
    // spans a quarter of it.
    double median, spread;
};
// Takes a copy because it sorts. v must not be empty, or size() - 1 wraps round. For 10, 11, 12,
// 14, 20 the quartiles fall on ranks 1 and 3, so the median is 12 and the spread (14 - 11) / 12 =
// 0.25.
middle middle_of(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    auto at = [&](double q) {  // linear between the nearest ranks
        const double i = q * double(v.size() - 1);
        const std::size_t lo = std::size_t(i);
        // Held to the last index, so a q of 1 or a single sample reads no element past the end.
        const std::size_t hi = std::min(lo + 1, v.size() - 1);
        return v[lo] + (v[hi] - v[lo]) * (i - double(lo));
    };
    const double median = at(0.5);
    return {median, median > 0 ? (at(0.75) - at(0.25)) / median : 0};
}

// One side of a crop and layout timed: its calls a sample, and its samples.
struct side_times {
    // One call to begin with, which the first round times in order to choose the real number.
    int calls = 1;
    std::vector<double> ns, ticks;
};

}  // namespace

// Defaults are set first and the caller's leading bytes laid over them, so a shorter struct leaves
// the later fields at their defaults. An empty failure means t is ready to use.
failure take_time_options(const plv_time_options* given, plv_time_options& t)
{
    plv_default_time_options(&t);
    if (given) {
        if (given->size < sizeof given->size || given->size > sizeof(plv_time_options))
            return "the time options' size (" + std::to_string(given->size) +
                   ") is not that of any version of plv_time_options: set it with "
                   "plv_default_time_options";
        std::memcpy(&t, given, given->size);
        // The copy brought the caller's size along; t is a full struct, so its own size is put
        // back.
        t.size = sizeof t;
    }
    if (t.samples < 3 || t.samples > 1001)
        return "samples must be 3 to 1001";
    if (t.sample_us < 1 || t.sample_us > 1000000)
        return "sample_us must be 1 to 1000000";
    // Written as the negation of what is allowed, so a NaN, which fails each comparison, is
    // refused too. 0.5 is refused as well, since only 0 lies below 1.
    if (!(t.budget == 0 || (t.budget >= 1 && t.budget <= 1e6)))
        return "budget must be 0 (none) or a factor of 1 to 1000000";
    return {};
}

namespace {

// One crop in one layout timed, both sides, into c.speed; where the
// routine's requirements leave its call there out, counted in c.left_out.
failure time_one(plv_check& c, std::size_t v, plv_routine* reference, void* context,
                 const plv_time_options& t, const run_place& where, const crop_indices& indices)
{
    const plv_options& o = c.options;
    const bool with_rows = rows_in_ranges(o);
    const crop at = crop_of(c, indices);
    buffers& b = where.layout == PLV_LAYOUT_ROWS ? c.rows_buffers : c.crop_buffers;
    const std::uint8_t poison = placed_by_x(where.layout) ? aligned_poison : end_poison;
    // Index 0 is the routine and 1 the reference, in step with sides and with the loop's side.
    plv_routine* const routines[2] = {c.routines[v].routine, reference};
    side_times sides[2];           // the routine's, the reference's
    std::uintptr_t first[2] = {};  // where the source's and the target's first pixels lay
    // A call of each side finds how many fill a sample; then the samples,
    // the sides in turn.
    for (int round = -1; round < t.samples; ++round)
        for (int side = 0; side < 2; ++side) {
            note_calling(indices, with_rows, where.layout, side == 1, int(v));
            // A fresh sample for each call, carrying the side's current count; the time limit
            // passed below is for the whole sample, not for one of its calls.
            sample_calls s{routines[side], context, sides[side].calls};
            const laid_crop laid = call_laid_out(c, timed_calls, &s, b, where, poison,
                                                 std::uint8_t(~poison), at, true, 0, o.time_limit);
            // Not a failure: the crop is counted as left out, any samples so far are dropped and
            // no timing is added.
            if (!laid.unmet.empty()) {
                add_left_out(c, where.layout, laid.unmet);
                return {};
            }
            // A guard page touched is let be by the watch, and seen after.
            bool touched = false;
            for (int i = 0; i < laid.source_planes; ++i)
                touched = touched || b.source[i].touched;
            for (int i = 0; i < laid.target_planes; ++i)
                touched = touched || b.target[i].touched;
            // The first cause that applies is named, a stop before the rest. A call that returned
            // normally still counts as faulted if it touched a guard page, as its time then
            // includes the handling of that touch.
            const char* how = stopped                          ? "stopped the timing"
                              : !laid.thrown.empty()           ? "threw"
                              : laid.fault.kind == call_failed ? "failed"
                              : laid.fault.kind == call_timeout
                                  ? "did not return within the time limit"
                              : laid.fault.kind != call_returned || touched ? "faulted"
                                                                            : nullptr;
            if (how)
                return std::string(side ? "the reference routine " : "the routine ") + how +
                       " while timed on " + crop_name(c.routines[v].name, indices, with_rows) +
                       " (" + layout_name(where.layout) + " layout)" +
                       (stopped ? std::string(": ") + stop_reason
                                : std::string(": check it with plv_check_run first"));
            // Overwritten at each call, so the last sample's addresses are the ones reported. The
            // offset of row 0 is asked for because it depends on the layout and the height.
            first[0] = reinterpret_cast<std::uintptr_t>(b.source[0].base + laid.source[0].lead +
                                                        laid.source[0].row_offset(0, at.h));
            first[1] = reinterpret_cast<std::uintptr_t>(
                b.target[0].base + laid.target[0].lead +
                laid.target[0].row_offset(0, laid.target_area[0].h));
            side_times& st = sides[side];
            if (round < 0) {
                // At least 1 ns, so a call too short for the clock to see does not divide by zero
                // below.
                const double one = std::max(double(s.ns), 1.0);
                // With sample_us 1000 and a first call of 3000 ns, 1000000 / 3000 rounds up to 334
                // calls. A call longer than the sample still gets 1, and the cap is 1048576.
                st.calls = int(
                    std::clamp(std::ceil(double(t.sample_us) * 1000 / one), 1.0, double(1 << 20)));
                // The calibrating call is not kept as a sample.
                continue;
            }
            // Kept per call, since the two sides may make different numbers of calls a sample.
            st.ns.push_back(double(s.ns) / st.calls);
            st.ticks.push_back(double(s.ticks) / st.calls);
        }
    speed_run& sp = c.speed;
    const double pixels = double(at.w) * at.h;
    const middle r = middle_of(sides[0].ns), ref = middle_of(sides[1].ns);
    plv_timing e{};
    // The timing holds bare pointers, so sp.strings owns the text and must not move or drop a
    // string while the timings are in use.
    e.variant = sp.strings.emplace_back(c.routines[v].name).c_str();
    e.crop = sp.strings.emplace_back(crop_name(c.name, indices, with_rows)).c_str();
    e.m = indices.m;
    e.k = indices.k;
    e.t = indices.t;
    e.b = indices.b;
    e.layout = where.layout;
    e.width = at.w;
    e.height = at.h;
    e.source_first = int(first[0] % address_period);
    e.target_first = int(first[1] % address_period);
    e.routine_calls = sides[0].calls;
    e.reference_calls = sides[1].calls;
    // 2000 ns a call on a 100x10 crop is 2 ns a pixel. The spreads are ratios already and are not
    // divided.
    e.routine_ns = r.median / pixels;
    e.reference_ns = ref.median / pixels;
    e.routine_spread = r.spread;
    e.reference_spread = ref.spread;
    // Without a counter the tick fields stay 0 from the initialiser.
    if (has_cycle_counter()) {
        e.routine_ticks = middle_of(sides[0].ticks).median / pixels;
        e.reference_ticks = middle_of(sides[1].ticks).median / pixels;
    }
    // Above 1 the routine is the faster: 3 ns against 1.5 gives 2. A routine time of 0 gives 0
    // rather than a division by zero.
    e.speedup = e.routine_ns > 0 ? e.reference_ns / e.routine_ns : 0;
    sp.timings.push_back(e);
    return {};
}

}  // namespace

failure time_crops(plv_check& c, plv_routine* reference, void* context, const plv_time_options& t,
                   const std::string& left_out)
{
    const plv_options& o = c.options;
    if (const failure bad = runnable(c, reference))
        return bad;
    if (!allocate_buffers(c, false))
        return "out of memory";
    const std::vector<run_place> places = run_places(o);
    // Counts from an earlier use of c must not show up in this timing's words.
    c.left_out.clear();
    failure trouble;
    for (std::size_t v = 0; v < c.routines.size() && !trouble; ++v)
        each_crop(o, [&](const crop_indices& indices) {
            // The first trouble is kept in the outer variable; returning false ends the crops, and
            // the loop over variants tests it too.
            for (const run_place& where : places)
                if ((trouble = time_one(c, v, reference ? reference : plain_copy, context, t, where,
                                        indices)))
                    return false;
            return true;
        });
    if (trouble)
        return trouble;
    speed_run& sp = c.speed;
    // If the requirements left out each call there is nothing to summarise, so the reasons become
    // the failure.
    if (sp.timings.empty())
        return "no call left to time" + left_out_words(c);
    sp.clock = has_cycle_counter() ? "the monotonic clock and the time-stamp counter"
                                   : "the monotonic clock";
    sp.left_out = left_out + left_out_words(c);
    // Comes after the last timing is added, since it works from the whole of c.speed.
    summarise_speed(c, t.budget);
    sp.view.samples = t.samples;
    sp.view.sample_us = t.sample_us;
    return {};
}
