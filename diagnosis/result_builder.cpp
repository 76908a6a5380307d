/*
 * Sorts the outcomes into sets and loose pictures, then lays out their records, details, sets and
 * notes in one heap-allocated storage that the returned plv_result points into. place_outcomes
 * does the sorting for both result_order and make_result, so the two agree on the order.
 * make_result copies the strings of each record, counts its result and gives each set's usable
 * crops to find_rule. It takes the addresses of the arrays only after the last element is in,
 * since a vector that grows moves its elements.
 */
#include "result_builder.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "crop_names.h"
#include "set_rule.h"

namespace {

// Everything a result points to, owned in one place.
struct result_storage {
    plv_result result{};
    // A deque, because push_back leaves its existing elements in place: a pointer from keep stays
    // good while more strings come. A vector would move them as it grows, and the characters of a
    // short string may lie inside the moved object.
    std::deque<std::string> strings;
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

// What differs in a pair: decided from what was found, once.
int what_of(const outcome& o)
{
    const plv_record& r = o.record;
    // A pair not marked as differing is still classified when its record has both a layout and
    // differing pixels.
    if (r.result != PLV_OUTCOME_DIFFERS && !(r.layout && r.pixels))
        return PLV_WHAT_NONE;
    // The first kind that holds wins. Header bytes count only without palette entries, so a pair
    // with both is a palette difference, as is a differing pair for which none of these was found.
    return !o.geometry.empty()                           ? PLV_WHAT_GEOMETRY
           : r.pixels                                    ? PLV_WHAT_PIXELS
           : o.detail.header_bytes && !r.palette_entries ? PLV_WHAT_HEADER
                                                         : PLV_WHAT_PALETTE;
}

void add(plv_counts& n, int result)
{
    ++n.expected;
    n.same += result == PLV_OUTCOME_SAME;
    n.differ += result == PLV_OUTCOME_DIFFERS;
    n.missing += result == PLV_OUTCOME_MISSING;
    n.unreadable += result == PLV_OUTCOME_UNREADABLE;
    n.overrun += result == PLV_OUTCOME_OVERRUN;
    n.fault += result == PLV_OUTCOME_FAULT;
    n.source_changed += result == PLV_OUTCOME_SOURCE_CHANGED;
    // Rebuilt from the other counts on each call, so n must start zeroed. Missing and unreadable
    // pictures are expected but not compared: 5 same, 1 differing and 2 missing give expected 8,
    // compared 6.
    n.compared = n.same + n.differ + n.overrun + n.fault + n.source_changed;
}

// A path that ends in a separator gives an empty name, which crop_set_name rejects.
std::string base_name(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Each outcome's set, by prefix and extension, and its place in it; the
// rest by name.
struct placed {
    std::size_t index;
    // t and b stay -1 when the name gives no rows; make_result tests t for that.
    int m = -1, k = -1, t = -1, b = -1;
};
// The files named PREFIX_m_k_t_b that are crops in both directions, rather
// than crops PREFIX_m_k of a prefix that ends in two numbers: those of a
// four-index prefix whose names hold more than one pair (t, b), and whose
// origins, where read, all lie at one offset from their (m, t), as a set
// cut from one picture does. Without an origin read, the old reading holds.
std::map<std::size_t, placed> crops_of_rows(const std::vector<outcome>& outcomes)
{
    std::map<std::pair<std::string, std::string>, std::vector<placed>> groups;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        std::string prefix, extension;
        placed p{i};
        if (!outcomes[i].given_set && crop_set_name_of_rows(base_name(outcomes[i].expected), prefix,
                                                            extension, p.m, p.k, p.t, p.b))
            groups[{prefix, extension}].push_back(p);
    }
    std::map<std::size_t, placed> taken;
    for (const auto& [key, members] : groups) {
        std::set<std::pair<int, int>> rows;
        std::set<std::pair<long long, long long>> offsets;
        for (const placed& p : members) {
            rows.insert({p.t, p.b});
            const plv_area& at = outcomes[p.index].record.expected_area;
            // An outcome with an empty area has no say about the offset, but is still taken along
            // with its group.
            if (at.width > 0 && at.height > 0)
                offsets.insert({at.x - p.m, at.y - p.t});
        }
        // For example, a_3_0_5_2 at (3, 5) and a_0_1_6_2 at (0, 6) give two row pairs and the one
        // offset (0, 0), so both are taken. Were the first at (4, 5), the offsets would be (1, 0)
        // and (0, 0), and its name would be read as m 5, k 2 of the prefix a_3_0.
        if (rows.size() > 1 && offsets.size() == 1)
            for (const placed& p : members)
                taken[p.index] = p;
    }
    return taken;
}

// Puts each outcome in exactly one place. The four-number reading is tried first, because such a
// name also passes crop_set_name; a given set comes before the file's name, and what fits nowhere
// is loose.
void place_outcomes(const std::vector<outcome>& outcomes,
                    std::map<std::pair<std::string, std::string>, std::vector<placed>>& by_set,
                    std::vector<placed>& loose)
{
    const std::map<std::size_t, placed> of_rows = crops_of_rows(outcomes);
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        std::string prefix, extension;
        int m = 0, k = 0, t = 0, b = 0;
        if (const auto four = of_rows.find(i); four != of_rows.end()) {
            // Parsed again only for the prefix and extension, which form the key; the numbers come
            // from four->second.
            crop_set_name_of_rows(base_name(outcomes[i].expected), prefix, extension, m, k, t, b);
            by_set[{prefix, extension}].push_back(four->second);
        } else if (outcomes[i].given_set)
            by_set[{outcomes[i].prefix, outcomes[i].extension}].push_back(
                {i, outcomes[i].record.m, outcomes[i].record.k, outcomes[i].detail.top_index,
                 outcomes[i].detail.bottom_index});
        else if (crop_set_name(base_name(outcomes[i].expected), prefix, extension, m, k))
            by_set[{prefix, extension}].push_back({i, m, k});
        else
            loose.push_back({i});
    }
    for (auto& [key, members] : by_set)
        std::sort(members.begin(), members.end(), [](const placed& a, const placed& b) {
            // Rows weigh more than columns. Names without rows tie at -1 in b and t, so k and then
            // m decide: m 7, k 0 comes before m 0, k 1.
            return std::tuple(a.b, a.t, a.k, a.m) < std::tuple(b.b, b.t, b.k, b.m);
        });
    std::sort(loose.begin(), loose.end(), [&](const placed& a, const placed& b) {
        return outcomes[a.index].expected < outcomes[b.index].expected;
    });
}

}  // namespace

// A value without a case of its own reads as "aligned".
const char* layout_name(int layout)
{
    switch (layout) {
    case PLV_LAYOUT_END:
        return "end";
    case PLV_LAYOUT_TIGHT:
        return "tight";
    case PLV_LAYOUT_ODD:
        return "odd";
    case PLV_LAYOUT_ROWS:
        return "rows";
    case PLV_LAYOUT_BOTTOM_UP:
        return "bottom-up";
    default:
        return "aligned";
    }
}

plv_record record_with_strings(const outcome& o)
{
    plv_record r = o.record;
    r.expected = o.expected.c_str();
    // No actual file is a null pointer; the other strings set here are never null, only empty.
    r.actual = o.actual.empty() ? nullptr : o.actual.c_str();
    r.trouble_name = o.trouble_name.c_str();
    r.reason = o.reason.c_str();
    r.geometry = o.geometry.c_str();
    r.what = what_of(o);
    return r;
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
    // An outcome's record as the result holds it: its strings kept here, its
    // place in a set given by the caller.
    auto record_of = [&](const outcome& o) {
        // The pointers into the outcome are replaced by copies in the store. A string added to
        // record_with_strings needs its own line here, or it would dangle once the outcomes are
        // gone.
        plv_record r = record_with_strings(o);
        r.expected = store->keep(o.expected);
        r.actual = o.actual.empty() ? nullptr : store->keep(o.actual);
        r.trouble_name = store->keep(o.trouble_name);
        r.reason = store->keep(o.reason);
        r.geometry = store->keep(o.geometry);
        r.set = -1;
        r.m = r.k = -1;
        return r;
    };
    std::map<std::pair<std::string, std::string>, std::vector<placed>> by_set;
    std::vector<placed> loose;
    place_outcomes(outcomes, by_set, loose);

    plv_result& result = store->result;
    for (const auto& [key, members] : by_set) {
        // The set is pushed only after its crops, so the present size is the index it will get.
        const std::int32_t set_index = std::int32_t(store->sets.size());
        plv_set set{};
        set.prefix = store->keep(key.first);
        set.extension = store->keep(key.second);
        std::vector<crop_fact> facts;
        std::vector<std::int32_t> indices;
        for (const placed& p : members) {
            const outcome& o = outcomes[p.index];
            plv_record r = record_of(o);
            r.set = set_index;
            r.m = p.m;
            r.k = p.k;
            add(set.counts, r.result);
            // Only crops with a usable result shape the rule. Unless rule_differs decides, any
            // result but PLV_OUTCOME_SAME counts as differing, so a set with 2 differing crops and
            // 1 fault can have counts.differ 2 and rule.differ 3.
            if (r.result != PLV_OUTCOME_MISSING && r.result != PLV_OUTCOME_UNREADABLE)
                facts.push_back({.m = p.m,
                                 .k = p.k,
                                 .x = r.expected_area.x,
                                 .width = r.expected_area.width,
                                 .differs = o.rule_differs >= 0 ? o.rule_differs == 1
                                                                : r.result != PLV_OUTCOME_SAME,
                                 .y = r.expected_area.y,
                                 .height = r.expected_area.height});
            if (r.has_cause)
                ++set.causes[r.cause.kind];
            // Taken before the push, so it is this record's own position. The record and its
            // detail are pushed in the same pass, which keeps both arrays in step.
            indices.push_back(std::int32_t(store->records.size()));
            store->records.push_back(r);
            plv_detail d = o.detail;  // a file's rows, from its name
            if (p.t >= 0) {
                d.top_index = p.t;
                d.bottom_index = p.b;
            }
            store->details.push_back(d);
        }
        set.rule = find_rule(facts);
        store->members.push_back(std::move(indices));
        store->sets.push_back(set);
    }
    for (const placed& p : loose) {
        const outcome& o = outcomes[p.index];
        store->records.push_back(record_of(o));
        store->details.push_back(o.detail);
    }
    // The lists in members were pushed together with their sets, so index i pairs them.
    for (std::size_t i = 0; i < store->sets.size(); ++i) {
        store->sets[i].records = store->members[i].data();
        store->sets[i].record_count = store->members[i].size();
    }
    // Runs over all records, so the loose ones, which no set counts, are in the totals.
    for (const plv_record& r : store->records)
        add(result.totals, r.result);

    // Equal notes once, with how many files they concern, in the order they came.
    std::map<std::string, std::size_t> seen;
    // seen maps a text to its place in notes; the size before the push is the place a new note
    // will take. The texts A, B, A give two notes, the first with files 2 and the name that came
    // with the first A.
    for (const file_note& n : notes) {
        const auto [at, fresh] = seen.try_emplace(n.text, store->notes.size());
        if (fresh)
            store->notes.push_back({store->keep(n.name), store->keep(n.text), 0});
        ++store->notes[at->second].files;
    }

    // There is no separate count for the details, as record_count holds for them too.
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
    // The result lies inside the store, so it must be released through this pointer by
    // free_result, not deleted itself.
    result.storage = store;
    return &store->result;
}

void free_result(plv_result* result)
{
    if (result)
        delete static_cast<result_storage*>(result->storage);
}
