/*
 * Runs a routine once on one crop: every source and target plane is placed in its own guarded
 * block, views are built over those placements, the blocks are filled, and the routine is called
 * under watch. The views point into the blocks, so placement comes first; the requirement test
 * needs only placements and runs before any block is filled. The routine's results travel back
 * through a small struct on the stack, since the watcher passes its callback just one untyped
 * pointer. What the caller gets is the placements plus how the call ended.
 */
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
    // Written only once checked_call returns, so after an exception it still holds its initial
    // value.
    convention_seen seen{};
    std::string thrown{};
};

void call_routine(void* arg)
{
    auto* r = static_cast<routine_call*>(arg);
    // The order of the handlers matters: a forced unwind would also match the catch-all, and the
    // C++ runtime ends the process when one is caught and not rethrown.
    try {
        r->seen = checked_call(reinterpret_cast<three_argument_routine*>(r->routine), r->source,
                               r->target, r->context, r->classes);
    } catch (abi::__forced_unwind&) {
        throw;  // the thread is ending (pthread_exit, a cancellation): not ours to stop
    } catch (const std::exception& e) {
        r->thrown = thrown_words(&typeid(e), e.what());
    } catch (...) {
        // A thrown object of another type, such as an int, has no what() to ask, so only its type
        // is passed on.
        r->thrown = thrown_words(abi::__cxa_current_exception_type(), nullptr);
    }
}

// The options' requirement the laid-out buffers do not meet, in words, or "".
std::string unmet_requirement(const plv_options& o, const buffers& b, const laid_crop& laid)
{
    // True as soon as one plane on either side fails, so a single bad plane is enough to refuse
    // the call.
    auto each = [&](auto fails) {
        for (int i = 0; i < laid.source_planes; ++i)
            if (fails(b.source[i], laid.source[i]))
                return true;
        for (int i = 0; i < laid.target_planes; ++i)
            if (fails(b.target[i], laid.target[i]))
                return true;
        return false;
    };
    if (o.positive_stride == 1 &&
        each([](const guarded_block&, const placement& p) { return p.bottom_up; }))
        return "no negative stride";
    // A multiple of 0 or 1 asks for nothing, and testing n > 1 first also keeps the remainder from
    // dividing by zero. A plane of one row passes with any stride, as no second row is reached by
    // it: with n = 4, a stride of 30 is refused for two rows but accepted for one.
    const std::size_t n = std::size_t(o.stride_multiple);
    if (n > 1 && each([&](const guarded_block&, const placement& p) {
            return p.height() > 1 && p.stride % n != 0;
        }))
        return "a stride that is a multiple of " + std::to_string(n);
    // If the first address and the stride are both multiples of a, so is each row's start. With a
    // = 16, a start at a multiple of 16 and a stride of 40 fails, because the next row would be 8
    // bytes off.
    const std::size_t a = std::size_t(o.row_alignment);
    if (a > 1 && each([&](const guarded_block& g, const placement& p) {
            const auto first = reinterpret_cast<std::uintptr_t>(g.base + p.lead);
            return first % a != 0 || (p.height() > 1 && p.stride % a != 0);
        }))
        return "rows that start at multiples of " + std::to_string(a) + " bytes";
    return "";
}

}  // namespace

laid_crop call_laid_out(const plv_check& c, plv_routine* routine, void* context, buffers& b,
                        const run_place& where, std::uint8_t source_poison,
                        std::uint8_t target_poison, const crop& at, bool ends_on_fault, int classes,
                        int time_limit)
{
    const int layout = where.layout;
    const int padding = c.options.padding;
    const bool lsb_first = c.options.lsb_first == 1;
    laid_crop laid;
    laid.source_planes = c.source_format.planes;
    laid.target_planes = c.target_format.planes;
    plv_source_view source{};
    plv_view target{};
    // Each plane of one side placed in its block, and its view: its pixels
    // its first row's (bottom-up, its stride negative).
    auto place_side = [&](const format_spec& f, const crop& side, guarded_block* blocks,
                          crop* areas, placement* placed, int target_at, const allowance& allowed,
                          auto& planes) {
        for (int i = 0; i < f.planes; ++i) {
            const plane_spec& s = f.plane[i];
            const crop area = areas[i] = plane_crop(s, side);
            placement& p = placed[i];
            p = place(area.w, area.h, s.unit_bits, area.x, padding, blocks[i], layout, c.rows_pitch,
                      where.at_source_bit, allowed);
            // A negative target_at keeps the lead that place chose. The override has to come
            // before the pixels are computed, as they are counted from the lead.
            if (target_at >= 0)
                p.lead = std::size_t(target_at);
            planes[i].pixels = blocks[i].base + p.lead + p.row_offset(0, area.h);
            // Converted to a signed type before it is negated: a stride of 32 becomes -32 for a
            // bottom-up plane.
            planes[i].stride = p.bottom_up ? -std::ptrdiff_t(p.stride) : std::ptrdiff_t(p.stride);
            planes[i].width = area.w;
            planes[i].height = area.h;
            planes[i].x = int(area.x);
            planes[i].y = area.y;
            planes[i].bits_per_unit = s.unit_bits;
            planes[i].bits_per_sample = s.sample_bits;
            planes[i].name = s.name;
        }
    };
    // A view's own fields: its first plane's rows, its rectangle in pixels.
    auto fill_view = [](auto& view, const format_spec& f, const crop& rect, int first_bit) {
        view.pixels = view.planes[0].pixels;
        view.stride = view.planes[0].stride;
        view.width = rect.w;
        view.height = rect.h;
        view.x = int(rect.x);
        view.y = rect.y;
        view.bits_per_pixel = first_plane_bits(f);
        view.bit_offset = first_bit;
        view.format = f.format;
        view.plane_count = f.planes;
    };
    const crop to = target_crop(c.options, at);  // the target's own rectangle
    // The source passes -1, so a forced alignment only ever moves the target.
    place_side(c.source_format, at, b.source, laid.source_area, laid.source, -1,
               read_allowance(c.options), source.planes);
    place_side(c.target_format, to, b.target, laid.target_area, laid.target, where.target_at,
               write_allowance(c.options), target.planes);
    fill_view(source, c.source_format, at, laid.source[0].first_bit);
    fill_view(target, c.target_format, to, laid.target[0].first_bit);
    // The palettes are borrowed from c, not copied, and an empty one is given as null.
    source.palette = c.palette.empty() ? nullptr : c.palette.data();
    target.palette = c.target_palette.empty() ? nullptr : c.target_palette.data();
    // The routine's call is held to its requirements: one it does not take
    // is neither laid out nor made.
    if (ends_on_fault) {
        // Returning here leaves the fault, the convention's findings and the exception text at
        // their initial values, so a caller must look at unmet before taking them for a call that
        // went well.
        laid.unmet = unmet_requirement(c.options, b, laid);
        if (!laid.unmet.empty())
            return laid;
    }
    for (int i = 0; i < laid.source_planes; ++i)
        lay_out(&c.planes[i], b.source[i], source_poison, laid.source[i], laid.source_area[i],
                lsb_first);
    for (int i = 0; i < laid.target_planes; ++i)
        lay_out(nullptr, b.target[i], target_poison, laid.target[i], laid.target_area[i],
                lsb_first);
    // Room for the most planes on both sides; n counts those in use, the source's first.
    guarded_block* watched[2 * PLV_MAX_PLANES];
    int n = 0;
    for (int i = 0; i < laid.source_planes; ++i)
        watched[n++] = &b.source[i];
    for (int i = 0; i < laid.target_planes; ++i)
        watched[n++] = &b.target[i];
    routine_call call{.routine = routine,
                      .source = &source,
                      .target = &target,
                      .context = context,
                      .classes = classes};
    laid.fault = call_watched(watched, n, call_routine, &call, ends_on_fault, time_limit);
    laid.seen = call.seen;
    laid.thrown = std::move(call.thrown);
    return laid;
}
