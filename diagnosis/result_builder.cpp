#include "result_builder.h"

#include <algorithm>
#include <deque>
#include <map>
#include <utility>

#include "crop_names.h"
#include "set_rule.h"

namespace {

// Everything a result points to, owned in one place.
struct result_storage {
    plv_result result{};
    std::deque<std::string> strings;
    std::vector<outcome> outcomes;  // the records' own, which their strings point into
    std::vector<plv_record> records;
    std::vector<plv_detail> details;  // one per record
    std::vector<plv_set> sets;
    std::vector<std::vector<std::int32_t>> members;
    std::vector<plv_note> notes;

    const char* keep(const std::string& s)
    {
        strings.push_back(s);
        return strings.back().c_str();
    }
};

plv_area area_of(const area& a) { return {a.x, a.y, a.width, a.height}; }

void add(plv_counts& n, int result)
{
    ++n.expected;
    n.same += result == PLV_SAME;
    n.differ += result == PLV_DIFFERS;
    n.missing += result == PLV_MISSING;
    n.unreadable += result == PLV_UNREADABLE;
    n.overrun += result == PLV_OVERRUN;
    n.fault += result == PLV_FAULT;
    n.source_changed += result == PLV_SOURCE_CHANGED;
    n.compared = n.same + n.differ + n.overrun + n.fault + n.source_changed;
}

std::string base_name(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Each outcome's set, by prefix and extension, and its place in it; the
// rest by name.
struct placed {
    std::size_t index;
    int m = -1, k = -1;
};
void place_outcomes(const std::vector<outcome>& outcomes,
                    std::map<std::pair<std::string, std::string>, std::vector<placed>>& by_set,
                    std::vector<placed>& loose)
{
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        std::string prefix, extension;
        int m = 0, k = 0;
        if (outcomes[i].given_set)
            by_set[{outcomes[i].prefix, outcomes[i].extension}].push_back(
                {i, outcomes[i].m, outcomes[i].k});
        else if (crop_set_name(base_name(outcomes[i].expected), prefix, extension, m, k))
            by_set[{prefix, extension}].push_back({i, m, k});
        else
            loose.push_back({i});
    }
    for (auto& [key, members] : by_set)
        std::sort(members.begin(), members.end(), [](const placed& a, const placed& b) {
            return std::pair(a.k, a.m) < std::pair(b.k, b.m);
        });
    std::sort(loose.begin(), loose.end(), [&](const placed& a, const placed& b) {
        return outcomes[a.index].expected < outcomes[b.index].expected;
    });
}

}  // namespace

namespace {

// Each layout's name, and the name as a record's actual side gives it.
struct named_layout {
    int layout;
    const char *name, *label;
};
constexpr named_layout layout_names[] = {
    {PLV_LAYOUT_ALIGNED, "aligned", "(aligned layout)"},
    {PLV_LAYOUT_END, "end", "(end layout)"},
    {PLV_LAYOUT_TIGHT, "tight", "(tight layout)"},
    {PLV_LAYOUT_ODD, "odd", "(odd layout)"},
    {PLV_LAYOUT_ROWS, "rows", "(rows layout)"},
    {PLV_LAYOUT_BOTTOM_UP, "bottom-up", "(bottom-up layout)"},
};

const named_layout& named(int layout)
{
    for (const named_layout& n : layout_names)
        if (n.layout == layout)
            return n;
    return layout_names[0];
}

}  // namespace

const char* layout_name(int layout) { return named(layout).name; }
const char* layout_label(int layout) { return named(layout).label; }

plv_record c_record(const outcome& o)
{
    plv_record r{};
    r.expected = o.expected.c_str();
    // An in-process record's actual side is the layout the routine ran in.
    r.actual = !o.actual.empty() ? o.actual.c_str() : o.layout ? layout_label(o.layout) : nullptr;
    r.set = -1;
    r.m = r.k = -1;
    r.result = o.result;
    r.trouble_name = o.trouble_name.c_str();
    r.reason = !o.fault.reason.empty() ? o.fault.reason.c_str() : o.reason.c_str();
    r.geometry = o.c.geometry.c_str();
    const comparison& c = o.c;
    if (o.result == PLV_DIFFERS || (o.layout && c.pixels))
        r.what = !c.geometry.empty()                    ? PLV_WHAT_GEOMETRY
                 : c.pixels                             ? PLV_WHAT_PIXELS
                 : c.header_bytes && !c.palette_entries ? PLV_WHAT_HEADER
                                                        : PLV_WHAT_PALETTE;
    r.expected_area = area_of(c.expected_area);
    r.actual_area = area_of(c.actual_area);
    r.compared = area_of(c.compared);
    r.palette_entries = c.palette_entries;
    r.first_entry = c.first_entry;
    std::copy_n(c.expected_colour, 3, r.expected_colour);
    std::copy_n(c.actual_colour, 3, r.actual_colour);
    r.pixels = c.pixels;
    r.first_x = c.first_x;
    r.first_y = c.first_y;
    r.expected_value = c.expected_value;
    r.actual_value = c.actual_value;
    r.left = c.left;
    r.right = c.right;
    r.top = c.top;
    r.bottom = c.bottom;
    r.has_cause = o.has_cause;
    r.cause = o.cause;
    r.layout = o.layout;
    r.overrun_bytes = o.overrun.bytes;
    r.overrun_first_row = o.overrun.first_row;
    r.overrun_last_row = o.overrun.last_row;
    const fault_facts& f = o.fault;
    r.fault_kind = f.kind;
    r.fault_signal = f.signal;
    r.fault_access = f.access;
    r.fault_in_target = f.in_target;
    r.fault_offset = f.offset;
    r.fault_address = f.address;
    r.fault_row = f.row;
    r.fault_row_offset = f.row_offset;
    r.source_modulo_16 = f.source_modulo_16;
    r.target_modulo_16 = f.target_modulo_16;
    r.findings = o.findings;
    r.fault_layout = o.fault_layout;
    r.overrun_layout = o.overrun_layout;
    r.changed_layout = o.changed_layout;
    r.differs_layout = o.differs_layout;
    r.value_bits = o.value_bits;
    r.poison_pixels = o.poison_pixels;
    return r;
}

plv_detail c_detail(const outcome& o)
{
    plv_detail d = o.detail;
    d.access_width = o.fault.width;
    d.header_bytes = o.c.header_bytes;
    d.header_first = o.c.first_header_byte;
    d.header_expected = o.c.expected_header;
    d.header_actual = o.c.actual_header;
    const fault_facts& f = o.fault;
    d.touched_rows = f.touched_rows;
    d.touched_first_row = f.touched_first_row;
    d.touched_last_row = f.touched_last_row;
    d.touched_rows_cut = f.touched_rows_cut;
    d.other_touch = f.other_touch;
    d.other_access = f.other_access;
    d.other_in_target = f.other_in_target;
    d.other_offset = f.other_offset;
    d.other_row = f.other_row;
    d.other_row_offset = f.other_row_offset;
    d.convention = o.fault.convention;
    d.convention_entry = o.fault.convention_entry;
    d.convention_return = o.fault.convention_return;
    return d;
}

std::vector<std::size_t> result_order(const std::vector<outcome>& outcomes)
{
    std::map<std::pair<std::string, std::string>, std::vector<placed>> by_set;
    std::vector<placed> loose;
    place_outcomes(outcomes, by_set, loose);
    std::vector<std::size_t> order;
    for (const auto& [key, members] : by_set)
        for (const placed& p : members)
            order.push_back(p.index);
    for (const placed& p : loose)
        order.push_back(p.index);
    return order;
}

plv_result* make_result(const std::vector<outcome>& outcomes, const std::vector<file_note>& notes,
                        const run_facts& facts)
{
    auto* store = new result_storage;
    store->outcomes = outcomes;
    std::map<std::pair<std::string, std::string>, std::vector<placed>> by_set;
    std::vector<placed> loose;
    place_outcomes(outcomes, by_set, loose);

    plv_result& result = store->result;
    for (const auto& [key, members] : by_set) {
        const std::int32_t set_index = std::int32_t(store->sets.size());
        plv_set set{};
        set.prefix = store->keep(key.first);
        set.extension = store->keep(key.second);
        std::vector<crop_fact> facts;
        std::vector<std::int32_t> indices;
        for (const placed& p : members) {
            const outcome& o = store->outcomes[p.index];
            plv_record r = c_record(o);
            r.set = set_index;
            r.m = p.m;
            r.k = p.k;
            add(set.counts, r.result);
            if (r.result != PLV_MISSING && r.result != PLV_UNREADABLE)
                facts.push_back({p.m, p.k, o.c.expected_area.x, o.c.expected_area.width,
                                 o.rule_differs >= 0 ? o.rule_differs == 1 : r.result != PLV_SAME});
            if (r.has_cause)
                ++set.causes[r.cause.kind];
            indices.push_back(std::int32_t(store->records.size()));
            store->records.push_back(r);
            store->details.push_back(c_detail(o));
        }
        set.rule = find_rule(facts);
        store->members.push_back(std::move(indices));
        store->sets.push_back(set);
    }
    for (const placed& p : loose) {
        const outcome& o = store->outcomes[p.index];
        store->records.push_back(c_record(o));
        store->details.push_back(c_detail(o));
    }
    for (std::size_t i = 0; i < store->sets.size(); ++i) {
        store->sets[i].records = store->members[i].data();
        store->sets[i].record_count = store->members[i].size();
    }
    for (const plv_record& r : store->records)
        add(result.totals, r.result);

    // Equal notes once, with how many files they concern, in the order they came.
    std::map<std::string, std::size_t> seen;
    for (const file_note& n : notes) {
        const auto [at, fresh] = seen.try_emplace(n.text, store->notes.size());
        if (fresh)
            store->notes.push_back({store->keep(n.name), store->keep(n.text), 0});
        ++store->notes[at->second].files;
    }

    result.details = store->details.data();
    result.detail_size = sizeof(plv_detail);
    result.records = store->records.data();
    result.record_count = store->records.size();
    result.sets = store->sets.data();
    result.set_count = store->sets.size();
    result.notes = store->notes.data();
    result.note_count = store->notes.size();
    result.left_out = facts.left_out;
    result.left_out_example = store->keep(facts.left_out_example);
    result.checked = facts.checked.empty() ? nullptr : store->keep(facts.checked);
    result.with_sets = facts.with_sets;
    result.storage = store;
    return &store->result;
}

void plv_result_free(plv_result* result)
{
    if (result)
        delete static_cast<result_storage*>(result->storage);
}
