#include "watched_call.h"

#include <cxxabi.h>

#include <cstddef>
#include <exception>
#include <typeinfo>

#include "poison.h"
#include "routine_words.h"

namespace {

// A call of a routine on one laid-out crop, for call_watched: through the
// checked call, holding it to the convention's classes; what it left broken,
// or the exception that left it.
struct routine_call {
    plv_routine* routine;
    const plv_source_view* source;
    plv_view* target;
    void* context;
    int classes;
    convention_seen seen{};
    std::string thrown{};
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

}  // namespace

laid_crop call_laid_out(const plv_check& c, plv_routine* routine, void* context, buffers& b,
                        const run_place& where, std::uint8_t source_poison,
                        std::uint8_t target_poison, const crop& at, bool ends_on_fault, int classes,
                        int time_limit)
{
    const int tbits = c.options.target_bits_per_pixel;
    const int layout = where.layout;
    const int padding = c.options.padding;
    laid_crop laid{.source = place(at.w, at.h, c.bits, at.x, padding, b.source, layout,
                                   c.rows_pitch, where.at_source_bit),
                   .target = place(at.w, at.h, tbits, at.x, padding, b.target, layout, c.rows_pitch,
                                   where.at_source_bit),
                   .fault = {},
                   .seen = {},
                   .thrown = {}};
    if (where.target_at >= 0)
        laid.target.lead = std::size_t(where.target_at);
    lay_out(c, b.source, source_poison, laid.source, at, true);
    lay_out(c, b.target, target_poison, laid.target, at, false);
    // A view's pixels are its first row's; bottom-up, its stride is negative.
    auto view_stride = [](const placement& p) {
        return p.bottom_up ? -std::ptrdiff_t(p.stride) : std::ptrdiff_t(p.stride);
    };
    const plv_source_view source{.pixels = b.source.base + laid.source.lead +
                                           laid.source.row_offset(0, at.h),
                                 .stride = view_stride(laid.source),
                                 .width = at.w,
                                 .height = at.h,
                                 .x = int(at.x),
                                 .y = at.y,
                                 .bits_per_pixel = c.bits,
                                 .palette = c.palette.empty() ? nullptr : c.palette.data(),
                                 .bit_offset = laid.source.first_bit};
    plv_view target{.pixels = b.target.base + laid.target.lead + laid.target.row_offset(0, at.h),
                    .stride = view_stride(laid.target),
                    .width = at.w,
                    .height = at.h,
                    .x = int(at.x),
                    .y = at.y,
                    .bits_per_pixel = tbits,
                    .bit_offset = laid.target.first_bit};
    guarded_block* watched[] = {&b.source, &b.target};
    routine_call call{.routine = routine,
                      .source = &source,
                      .target = &target,
                      .context = context,
                      .classes = classes};
    laid.fault = call_watched(watched, 2, call_routine, &call, ends_on_fault, time_limit);
    laid.seen = call.seen;
    laid.thrown = std::move(call.thrown);
    return laid;
}
