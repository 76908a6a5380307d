#include "run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "diagnosis/result_builder.h"
#include "fault_findings.h"
#include "layout_geometry.h"
#include "poison.h"
#include "reference_output.h"
#include "run_buffers.h"
#include "target_compare.h"
#include "verdict.h"
#include "watched_call.h"

namespace {

// The call this thread's run makes now: its crop and layout, or the
// reference's; for the words of a run left by a jump or ended by exit().
struct call_place {
    crop_indices crop{};
    bool with_rows = false;  // named with its rows: the run has a range of them
    int layout = 0;
    bool reference = false;
    int routine = -1;  // its index in the check's routines, whose set it names
};
constinit thread_local call_place calling{};

void free_run_memory(plv_check& c);

// "the routine of check tst DID on tst_2_5, aligned layout", of the call now
// in check c (nullptr: none known); a variant's by its own name.
std::string calling_words(const plv_check* c, const std::string& did)
{
    const std::string name =
        !c ? "?"
        : calling.routine >= 0 && std::size_t(calling.routine) < c->routines.size()
            ? c->routines[std::size_t(calling.routine)].name
            : c->name;
    const std::string crop = crop_name(name, calling.crop, calling.with_rows);
    if (calling.reference)
        return "the reference routine of check " + name + " " + did + " on " + crop;
    return "the routine of check " + name + " " + did + " on " + crop + ", " +
           layout_name(calling.layout) + " layout";
}

}  // namespace

void note_calling(const crop_indices& crop, bool with_rows, int layout, bool reference, int routine)
{
    calling = {crop, with_rows, layout, reference, routine};
}

[[noreturn]] void exit_in_routine(int status)
{
    const std::string called = status < 0 ? "exit()" : "exit(" + std::to_string(status) + ")";
    const std::string where = calling_words(running, "called " + called);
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
    c->error = "the last run was left unfinished: " + calling_words(c, "left its call") +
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
// pixels, each plane on its own; unmet, the routine's requirement the
// buffers did not meet, where the call was not made. Each finding's facts go into the crop's
// record where no earlier call of the crop made that finding, else nowhere
// that lasts; of a finding made in several planes, the first plane's. Returns
// what the call came to, a bit (1 << result) each.
int run_layout(const plv_check& c, plv_routine* routine, void* context, const run_place& where,
               buffers& b, const crop& at, const packing& pk, outcome& out, std::string& unmet)
{
    const std::uint8_t poison = placed_by_x(where.layout) ? aligned_poison : end_poison;
    const std::uint8_t target_poison = std::uint8_t(~poison);
    const laid_crop laid = call_laid_out(c, routine, context, b, where, poison, target_poison, at,
                                         true, c.options.convention, c.options.time_limit);
    unmet = laid.unmet;
    if (!unmet.empty())
        return 0;   // not called: the routine does not take such buffers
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

// A crop's record before its calls: its name and set (set: the routine's
// set name), the area compared.
outcome crop_record(const plv_check& c, const std::string& set, const crop& at,
                    const crop_indices& i)
{
    outcome out;
    out.given_set = true;
    out.prefix = set;
    const bool with_rows = rows_in_ranges(c.options);
    out.expected = crop_name(set, i, with_rows);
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

// Frees what a run's calls and findings held, as a run left by a jump needs.
void free_run_memory(plv_check& c)
{
    c.places = {};
    c.found = {};
    c.line = {};
}

}  // namespace

void add_left_out(plv_check& c, int layout, const std::string& why)
{
    auto same = [&](const left_out_calls& l) { return l.layout == layout && l.why == why; };
    const auto at = std::find_if(c.left_out.begin(), c.left_out.end(), same);
    if (at == c.left_out.end())
        c.left_out.push_back({layout, why, 1});
    else
        ++at->crops;
}

namespace {

// Counts a crop's calls the routine's requirements left out, once a crop
// for each layout and reason; a crop none of whose calls was made (of
// calls in all) is missing, never the same.
void note_left_out(plv_check& c, std::vector<std::pair<int, std::string>>& not_made,
                   std::size_t calls, outcome& out)
{
    if (not_made.empty())
        return;
    if (not_made.size() == calls) {
        out.record.result = PLV_OUTCOME_MISSING;
        out.reason = "every call left out: the routine requires " + not_made.front().second;
    }
    std::sort(not_made.begin(), not_made.end());
    not_made.erase(std::unique(not_made.begin(), not_made.end()), not_made.end());
    for (const std::pair<int, std::string>& call : not_made)
        add_left_out(c, call.first, call.second);
}

}  // namespace

std::string left_out_words(const plv_check& c)
{
    if (c.left_out.empty())
        return "";
    const plv_options& o = c.options;
    const long long crops = 1LL * (o.left_high - o.left_low + 1) *
                            (o.right_high - o.right_low + 1) * (last_top(o) - o.top + 1) *
                            (last_bottom(o) - o.bottom + 1) * (long long)c.routines.size();
    // In the layouts' order, as the calls are made (their bits rise so).
    std::vector<left_out_calls> calls = c.left_out;
    std::stable_sort(
        calls.begin(), calls.end(),
        [](const left_out_calls& a, const left_out_calls& b) { return a.layout < b.layout; });
    std::string words = "; left out by the routine's requirements: ";
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const left_out_calls& l = calls[i];
        words += std::string(i ? ", " : "") + "the " + layout_name(l.layout) + " layout for " +
                 (l.crops == crops
                      ? std::string("every crop")
                      : std::to_string(l.crops) + " of " + std::to_string(crops) + " crops") +
                 " (" + l.why + ")";
    }
    return words;
}

namespace {

// Runs routine v of the check on one crop in every place of a call, and
// decides its record. Returns false where a routine stopped the run.
bool run_on_crop(plv_check& c, std::size_t v, const crop_indices& indices, const crop& at,
                 const packing& pk, void* context)
{
    const named_routine& routine = c.routines[v];
    outcome& out = c.outcomes.emplace_back(crop_record(c, routine.name, at, indices));
    const bool with_rows = rows_in_ranges(c.options);
    std::vector<std::pair<int, std::string>> not_made;  // the calls left out: layout, why
    for (std::size_t i = 0; i < c.places.size(); ++i) {
        const run_place& where = c.places[i];
        buffers& b = where.layout == PLV_LAYOUT_ROWS ? c.rows_buffers : c.crop_buffers;
        calling = {indices, with_rows, where.layout, false, int(v)};
        std::string unmet;
        c.found[i] = run_layout(c, routine.routine, context, where, b, at, pk, out, unmet);
        if (stopped)
            return false;
        if (!unmet.empty())
            not_made.push_back({where.layout, unmet});
    }
    decide_crop(c, c.found, c.places, out);
    note_left_out(c, not_made, c.places.size(), out);
    return true;
}

}  // namespace

failure runnable(const plv_check& c, plv_routine* reference)
{
    const plv_options& o = c.options;
    if (!c.problem.empty())
        return c.problem;
    for (const named_routine& r : c.routines)
        if (!r.routine)
            return c.routines.size() == 1 ? "no routine to check"
                                          : "no routine for the variant " + r.name;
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
    return {};
}

std::vector<run_place> run_places(const plv_options& o)
{
    std::vector<run_place> places;
    for (const int layout : check_layouts)
        if (o.layouts & layout) {
            const int alignments = placed_by_x(layout) ? o.target_alignments : 1;
            for (int a = 0; a < alignments; ++a)
                places.push_back({layout, alignments > 1 ? a : -1, o.bit_offsets == 1});
        }
    return places;
}

failure run_crops(plv_check& c, plv_routine* reference, void* context, const std::string& left_out)
{
    const plv_options& o = c.options;
    if (const failure bad = runnable(c, reference))
        return bad;
    // The reference's own buffers only where there is a reference to call.
    if (!allocate_buffers(c, reference != nullptr))
        return "out of memory";
    std::vector<outcome>& outcomes = c.outcomes;
    outcomes.clear();
    c.left_out.clear();
    // Every call of a crop: each layout, and in those placed by x each
    // target alignment asked for.
    std::vector<run_place>& places = c.places;
    places = run_places(o);
    std::vector<int>& found = c.found;
    found.assign(places.size(), 0);
    std::size_t widest_row = 0;
    const crop largest = target_crop(o, crop_of(c, {o.left_low, o.right_low, o.top, o.bottom}));
    for (int i = 0; i < c.target_format.planes; ++i)
        widest_row = std::max(widest_row, bytes_of(plane_crop(c.target_format.plane[i], largest).w,
                                                   c.target_format.plane[i].unit_bits));
    c.line.assign(widest_row, 0);
    const packing pk{o.lsb_first == 1, c.line.data()};
    const bool with_rows = rows_in_ranges(o);
    failure trouble;
    each_crop(o, [&](const crop_indices& indices) {
        const crop at = crop_of(c, indices);
        calling = {indices, with_rows, 0, true, -1};
        trouble = reference_output(c, reference, context, at);
        if (stopped || trouble) {
            if (stopped)
                trouble = failure(stop_reason);
            return false;
        }
        // Each routine on the crop against the one reference output.
        for (std::size_t v = 0; v < c.routines.size(); ++v)
            if (!run_on_crop(c, v, indices, at, pk, context)) {
                trouble = failure(stop_reason);
                return false;
            }
        return true;
    });
    if (trouble)
        return trouble;
    run_facts facts;
    facts.with_sets = true;
    facts.checked = checked_words(c) + left_out_words(c) + left_out;
    c.result = make_result(outcomes, {}, facts);
    outcomes = {};
    free_run_memory(c);
    return {};
}
