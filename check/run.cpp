#include "run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "diagnosis/result_builder.h"
#include "fault_findings.h"
#include "layout_geometry.h"
#include "packed_bits.h"
#include "poison.h"
#include "target_compare.h"
#include "verdict.h"
#include "watched_call.h"

// The check whose run this thread is in.
constinit thread_local plv_check* running = nullptr;
// A routine's plv_check_stop reason, for the run to report.
constinit thread_local char stop_reason[512] = {};
constinit thread_local bool stopped = false;
// A routine's plv_check_fail reason, for its call's finding.
constinit thread_local char fail_reason[512] = {};

namespace {

// The call this thread's run makes now: its crop and layout, or the
// reference's; for the words of a run left by a jump or ended by exit().
struct call_place {
    crop_indices crop{};
    bool with_rows = false;  // named with its rows: the run has a range of them
    int layout = 0;
    bool reference = false;
};
constinit thread_local call_place calling{};

void free_run_memory(plv_check& c);

// A crop's name: PREFIX_m_k, or PREFIX_m_k_t_b where the run has a range of
// rows.
std::string crop_name(const std::string& prefix, const crop_indices& i, bool with_rows)
{
    std::string name = prefix + "_" + std::to_string(i.m) + "_" + std::to_string(i.k);
    if (with_rows)
        name += "_" + std::to_string(i.t) + "_" + std::to_string(i.b);
    return name;
}

// "the routine of check tst DID on tst_2_5, aligned layout", of the call now.
std::string calling_words(const std::string& name, const std::string& did)
{
    const std::string crop = crop_name(name, calling.crop, calling.with_rows);
    if (calling.reference)
        return "the reference routine of check " + name + " " + did + " on " + crop;
    return "the routine of check " + name + " " + did + " on " + crop + ", " +
           layout_name(calling.layout) + " layout";
}

}  // namespace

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
    free_run_buffers(*c);
    for (auto& e : c->expected)
        e = {};
    c->outcomes = {};
    free_run_memory(*c);
    c->error = "the last run was left unfinished: " + calling_words(c->name, "left its call") +
               ", by a jump (longjmp or siglongjmp) past the library";
    c->ran = true;
    if (c->free_after_run) {
        plv_check_free(c);
    }
}

void free_run_buffers(plv_check& c)
{
    free_buffers(c.crop_buffers);
    free_buffers(c.reference_buffers);
    free_buffers(c.rows_buffers);
}

namespace {

// The source plane whose pitch stands for a target plane's in the cause
// finder: its own where both pictures have one format, else the first.
int pitch_plane(const plv_check& c, int i)
{
    return c.source_format.format == c.target_format.format ? i : 0;
}

// Runs routine on one crop in one layout, and judges what it did: the call
// laid out and watched, its fault, its overrun, the source, the target's
// pixels, each plane on its own. Each finding's facts go into the crop's
// record where no earlier call of the crop made that finding, else nowhere
// that lasts; of a finding made in several planes, the first plane's. Returns
// what the call came to, a bit (1 << result) each.
int run_layout(const plv_check& c, plv_routine* routine, void* context, const run_place& where,
               buffers& b, const crop& at, const packing& pk, outcome& out)
{
    const std::uint8_t poison = placed_by_x(where.layout) ? aligned_poison : end_poison;
    const std::uint8_t target_poison = std::uint8_t(~poison);
    const laid_crop laid = call_laid_out(c, routine, context, b, where, poison, target_poison, at,
                                         true, c.options.convention, c.options.time_limit);
    outcome later;  // the facts of a finding an earlier call, or plane, made first
    auto facts_for = [&](int result) -> outcome& {
        return has(out.record.findings, result) ? later : out;
    };
    const bool named_source = laid.source_planes > 1, named_target = laid.target_planes > 1;
    int found = 0;
    outcome& fault = facts_for(PLV_OUTCOME_FAULT);
    if (find_fault(c, b, laid, fault) || find_routine_fault(laid, fail_reason, fault))
        found |= 1 << PLV_OUTCOME_FAULT;
    for (int i = 0; i < laid.target_planes; ++i) {
        const bool first = !has(found, PLV_OUTCOME_OVERRUN);
        outcome& over = first ? facts_for(PLV_OUTCOME_OVERRUN) : later;
        if (!find_overrun(b.target[i], laid.target[i], laid.target_area[i].h, over.record))
            continue;
        found |= 1 << PLV_OUTCOME_OVERRUN;
        if (first) {
            over.detail.overrun_plane = named_target ? c.target_format.plane[i].name : "";
            over.detail.overrun_plane_width = laid.target_area[i].w;
            over.detail.overrun_plane_height = laid.target_area[i].h;
        }
    }
    for (int i = 0; i < laid.source_planes && !has(found, PLV_OUTCOME_SOURCE_CHANGED); ++i)
        if (!source_as_laid(c.planes[i], b.source[i], laid.source[i], laid.source_area[i],
                            pk.lsb_first)) {
            found |= 1 << PLV_OUTCOME_SOURCE_CHANGED;
            if (named_source)
                facts_for(PLV_OUTCOME_SOURCE_CHANGED).detail.changed_plane =
                    c.source_format.plane[i].name;
        }
    // A call that a fault ended left its target unfinished: its pixels say
    // nothing more. A touch of a guard page was stepped over, and a call
    // that broke the convention returned: each went on to its end.
    const int kind = fault.record.fault_kind;
    if (!has(found, PLV_OUTCOME_FAULT) || kind == PLV_FAULT_GUARD || kind == PLV_FAULT_CONVENTION) {
        outcome& differs = facts_for(PLV_OUTCOME_DIFFERS);
        int first = -1, planes_differ = 0;
        bool unwritten = false;
        for (int i = 0; i < laid.target_planes; ++i) {
            const plane_spec& s = c.target_format.plane[i];
            const std::uint8_t* rows = b.target[i].base + laid.target[i].lead;
            plv_record& into = first < 0 ? differs.record : later.record;
            const long long before = into.pixels;
            const bool none_written =
                compare_rows(rows, laid.target[i], c.expected[i], laid.target_area[i], s.unit_bits,
                             target_poison, poison, pk, into);
            if (into.pixels == before)
                continue;
            ++planes_differ;
            if (first < 0) {
                first = i;
                unwritten = none_written;
            }
        }
        if (first >= 0) {
            found |= 1 << PLV_OUTCOME_DIFFERS;
            if (&differs == &out) {  // a later call's cause would go nowhere
                const plane_spec& s = c.target_format.plane[first];
                const crop& area = laid.target_area[first];
                const int from = pitch_plane(c, first);
                const int pitch = int(laid.source[from].stride * 8 /
                                      std::size_t(c.source_format.plane[from].unit_bits));
                const std::uint8_t* rows = b.target[first].base + laid.target[first].lead;
                find_difference_cause(rows, laid.target[first], c.expected[first], area,
                                      s.unit_bits, pk.lsb_first, unwritten, pitch, out);
                plv_detail& d = out.detail;
                d.differs_plane_width = area.w;
                d.differs_plane_height = area.h;
                if (named_target) {
                    d.differs_plane = s.name;
                    d.planes_differ = planes_differ;
                    out.record.value_bits = s.unit_bits;
                    name_plane_difference(c, b, laid, first, target_crop(c.options, at), out);
                }
            }
        }
    }
    // The layout each finding was first made in.
    plv_record& r = out.record;
    int* first_layout[] = {&r.fault_layout, &r.overrun_layout, &r.changed_layout,
                           &r.differs_layout};
    for (int i = 0; i < 4; ++i)
        if (has(found, severity[i]) && !has(r.findings, severity[i])) {
            r.findings |= 1 << severity[i];
            *first_layout[i] = where.layout;
        }
    return found;
}

// The crop of indices i: where the formats subsample, m and t count chroma
// samples.
crop crop_of(const plv_check& c, const crop_indices& i)
{
    const int across = crop_step_across(c.source_format, c.target_format);
    const int down = crop_step_down(c.source_format, c.target_format);
    const long long x = 1LL * i.m * across;
    const int y = i.t * down;
    return {x, y, int(c.width - x - i.k), c.height - y - i.b};
}

// A crop's record before its calls: its name and set, the area compared.
outcome crop_record(const plv_check& c, const crop& at, const crop_indices& i)
{
    outcome out;
    out.given_set = true;
    out.prefix = c.name;
    const bool with_rows = rows_in_ranges(c.options);
    out.expected = crop_name(c.name, i, with_rows);
    plv_record& r = out.record;
    r.m = i.m;
    r.k = i.k;
    if (with_rows) {
        out.detail.top_index = i.t;
        out.detail.bottom_index = i.b;
    }
    r.value_bits = c.target_format.plane[0].unit_bits;
    r.expected_area = r.actual_area = {at.x, at.y, at.w, at.h};
    const crop target = target_crop(c.options, at);  // the target's, as compared
    r.compared = {target.x, target.y, target.w, target.h};
    return out;
}

// The reference's output of a crop, a plane each, rows of the plane's bytes
// with the unused bits of each row's last byte cleared. Fails with the
// trouble.
failure reference_output(plv_check& c, plv_routine* reference, void* context, const crop& at)
{
    const int planes = c.target_format.planes;
    if (!reference) {  // a plain copy: the source's planes are the target's
        for (int i = 0; i < planes; ++i) {
            const stored_plane& from = c.planes[i];
            const crop area = plane_crop(c.source_format.plane[i], at);
            const std::size_t rb = bytes_of(area.w, from.bits);
            std::vector<std::uint8_t>& out = c.expected[i];
            out.assign(rb * std::size_t(area.h), 0);
            for (int r = 0; r < area.h; ++r)
                copy_bits(from.pixels.data() + std::size_t(area.y + r) * from.row_bytes,
                          std::size_t(area.x) * from.bits, out.data() + std::size_t(r) * rb, 0,
                          std::size_t(area.w) * from.bits, c.options.lsb_first);
        }
        return "";
    }
    buffers& b = c.reference_buffers;
    // The reference is given its crops at a byte's first bit: its output
    // stands for every layout's.
    const laid_crop laid = call_laid_out(c, reference, context, b, {PLV_LAYOUT_ALIGNED, -1, false},
                                         aligned_poison, aligned_poison, at, false, 0, 0);
    const std::string on_crop = " on the crop " + std::to_string(at.x) + "," +
                                std::to_string(at.y) + " (" + std::to_string(at.w) + "x" +
                                std::to_string(at.h) + ")";
    // What the reference does of its own is trouble: it is the caller's code.
    if (!laid.thrown.empty())
        return "the reference routine " + laid.thrown + on_crop;
    if (laid.fault.kind == call_failed)
        return "the reference routine failed" + on_crop + ": " + fail_reason;
    bool outside = laid.fault.kind > call_returned;
    for (int i = 0; i < laid.source_planes; ++i)
        outside = outside || b.source[i].touched ||
                  !source_as_laid(c.planes[i], b.source[i], laid.source[i], laid.source_area[i],
                                  c.options.lsb_first);
    outcome scratch;
    for (int i = 0; i < planes; ++i)
        outside = outside || b.target[i].touched ||
                  find_overrun(b.target[i], laid.target[i], laid.target_area[i].h, scratch.record);
    if (outside)
        return "the reference routine touched memory outside the crop" + on_crop;
    for (int i = 0; i < planes; ++i) {
        const crop& area = laid.target_area[i];
        const int bits = c.target_format.plane[i].unit_bits;
        const std::size_t rb = bytes_of(area.w, bits);
        std::vector<std::uint8_t>& out = c.expected[i];
        out.assign(rb * std::size_t(area.h), 0);
        const std::uint8_t* written = b.target[i].base + laid.target[i].lead;
        for (int r = 0; r < area.h; ++r)
            std::memcpy(out.data() + std::size_t(r) * rb,
                        written + std::size_t(r) * laid.target[i].stride, rb);
        const int last_bits = int(std::size_t(area.w) * bits % 8);
        if (last_bits)
            for (int r = 0; r < area.h; ++r)
                out[std::size_t(r) * rb + rb - 1] &=
                    first_bits_mask(last_bits, c.options.lsb_first);
    }
    return "";
}

// Frees what a run's calls and findings held, as a run left by a jump needs.
void free_run_memory(plv_check& c)
{
    c.places = {};
    c.found = {};
    c.line = {};
}

// Allocates the run's buffers in the check, a block a plane, each for its
// plane of the widest and tallest crop. Returns false when out of memory.
bool allocate_buffers(plv_check& c, bool with_reference)
{
    const plv_options& o = c.options;
    // The largest crop, and its target: each side's largest rows.
    const crop largest = crop_of(c, {o.left_low, o.right_low, o.top, o.bottom});
    const crop largest_target = target_crop(o, largest);
    // The widest stride of the layouts asked for: the odd one's may be one
    // byte past the padded row, and a row at a bit offset one byte longer.
    const std::size_t odd = (o.layouts & PLV_LAYOUT_ODD) ? 1 : 0;
    auto block_of = [&](const plane_spec& s, const crop& side) {
        const crop area = plane_crop(s, side);
        const std::size_t bit_offset = s.unit_bits < 8 ? 1 : 0;
        const std::size_t stride = std::size_t(
            round_up(bytes_of(area.w, s.unit_bits) + bit_offset + std::size_t(o.padding) + odd,
                     address_period));
        return address_period + stride * std::size_t(area.h);
    };
    const bool guarded = o.guard_pages == 1;
    // A row's pages and a guard page after them, a row at a time, at one
    // pitch for every plane; the last row's guard page is the block's own.
    const std::size_t page = page_size();
    std::size_t widest = 0;
    for (int i = 0; i < c.source_format.planes; ++i)
        widest = std::max(widest, bytes_of(plane_crop(c.source_format.plane[i], largest).w,
                                           c.source_format.plane[i].unit_bits));
    for (int i = 0; i < c.target_format.planes; ++i)
        widest = std::max(widest, bytes_of(plane_crop(c.target_format.plane[i], largest_target).w,
                                           c.target_format.plane[i].unit_bits));
    c.rows_pitch = (widest + page - 1) / page * page + page;
    auto allocate_side = [&](const format_spec& f, const crop& side, guarded_block* crop_blocks,
                             guarded_block* rows_blocks, guarded_block* reference_blocks) {
        for (int i = 0; i < f.planes; ++i) {
            const std::size_t block = block_of(f.plane[i], side);
            if (!allocate_guarded(block, guarded, crop_blocks[i]) ||
                (with_reference && !allocate_guarded(block, guarded, reference_blocks[i])))
                return false;
            if (o.layouts & PLV_LAYOUT_ROWS) {
                const int h = plane_crop(f.plane[i], side).h;
                const std::size_t rows_block = c.rows_pitch * std::size_t(h) - page;
                if (!allocate_guarded(rows_block, guarded, rows_blocks[i]) ||
                    (guarded && !guard_rows(rows_blocks[i], c.rows_pitch)))
                    return false;
            }
        }
        return true;
    };
    return allocate_side(c.source_format, largest, c.crop_buffers.source, c.rows_buffers.source,
                         c.reference_buffers.source) &&
           allocate_side(c.target_format, largest_target, c.crop_buffers.target,
                         c.rows_buffers.target, c.reference_buffers.target);
}

}  // namespace

failure run_crops(plv_check& c, plv_routine* routine, plv_routine* reference, void* context)
{
    const plv_options& o = c.options;
    if (!c.problem.empty())
        return c.problem;
    if (!routine)
        return "no routine to check";
    if (!reference && !target_of_crop_size(o))
        return "no reference routine, and the target is not the crop's size, so a plain copy "
               "cannot stand for one";
    if (!reference && c.source_format.format != c.target_format.format)
        return "no reference routine, and the target's format is not the source's, so a plain "
               "copy cannot stand for one";
    if (!reference && c.bits != o.target_bits_per_pixel &&
        c.source_format.format == PLV_PICTURE_PACKED)
        return "no reference routine, and the target's bits per pixel are not the source's, so "
               "a plain copy cannot stand for one";
    // The reference's own buffers only where there is a reference to call.
    if (!allocate_buffers(c, reference != nullptr))
        return "out of memory";
    std::vector<outcome>& outcomes = c.outcomes;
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
    std::vector<int>& found = c.found;
    found.assign(places.size(), 0);
    std::size_t widest_row = 0;
    const crop largest = target_crop(o, crop_of(c, {o.left_low, o.right_low, o.top, o.bottom}));
    for (int i = 0; i < c.target_format.planes; ++i)
        widest_row = std::max(widest_row, bytes_of(plane_crop(c.target_format.plane[i], largest).w,
                                                   c.target_format.plane[i].unit_bits));
    c.line.assign(widest_row, 0);
    const packing pk{o.lsb_first == 1, c.line.data()};
    // Every crop: bottom trims outermost, then first rows, right trims and
    // left offsets, so that a run without ranges of rows is k outer, m inner.
    const bool with_rows = rows_in_ranges(o);
    for (int bottom = o.bottom; bottom <= last_bottom(o); ++bottom)
        for (int t = o.top; t <= last_top(o); ++t)
            for (int k = o.right_low; k <= o.right_high; ++k)
                for (int m = o.left_low; m <= o.left_high; ++m) {
                    const crop_indices indices{m, k, t, bottom};
                    const crop at = crop_of(c, indices);
                    calling = {indices, with_rows, 0, true};
                    if (const failure trouble = reference_output(c, reference, context, at);
                        stopped || trouble)
                        return stopped ? failure(stop_reason) : trouble;
                    outcome& out = outcomes.emplace_back(crop_record(c, at, indices));
                    for (std::size_t i = 0; i < places.size(); ++i) {
                        buffers& b =
                            places[i].layout == PLV_LAYOUT_ROWS ? c.rows_buffers : c.crop_buffers;
                        calling = {indices, with_rows, places[i].layout, false};
                        found[i] = run_layout(c, routine, context, places[i], b, at, pk, out);
                        if (stopped)
                            return failure(stop_reason);
                    }
                    decide_crop(c, found, places, out);
                }
    run_facts facts;
    facts.with_sets = true;
    facts.checked = checked_words(c);
    c.result = make_result(outcomes, {}, facts);
    outcomes = {};
    free_run_memory(c);
    return {};
}
