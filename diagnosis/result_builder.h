// Builds the one result of a check (plorvane/result.h) from what came of each
// expected picture: the sets and their order, the counts, each set's rule and
// causes, computed here once; the outputs only read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cause.h"
#include "compare.h"
#include "plorvane/result.h"

// An in-process check's fault and overrun, as a record gives them
// (plorvane/result.h says each field).
struct fault_facts {
    int kind = 0, signal = 0, access = 0, in_target = 0;
    long long offset = 0;
    std::uint64_t address = 0;
    int row = 0;
    long long row_offset = 0;
    int source_modulo_16 = 0, target_modulo_16 = 0;
    // The kinds told in words (plv_record.reason): what the routine did.
    std::string reason;
    int width = 0;  // no address: the faulting access's bytes, where known
    int touched_rows = 0, touched_first_row = 0, touched_last_row = 0;  // the rows layout
    int touched_rows_cut = 0;
    // The other buffer's guard touch, after the first (plv_detail's other_*).
    int other_touch = 0, other_access = 0, other_in_target = 0;
    long long other_offset = 0;
    int other_row = 0;
    long long other_row_offset = 0;
    int convention = 0;  // plv_detail's three
    std::uint64_t convention_entry = 0, convention_return = 0;
};
struct overrun_facts {
    int bytes = 0, first_row = 0, last_row = 0;
};

// What came of one expected picture.
struct outcome {
    std::string expected, actual;  // the paths as given; actual "" when none
    int result = PLV_UNREADABLE;   // plv_outcome
    std::string trouble_name;      // unreadable: what the reason concerns
    std::string reason;            // unreadable, missing: why
    comparison c;                  // when compared
    bool has_cause = false;
    plv_cause cause{};
    plv_detail detail = no_detail;  // the cause's rows and value
    // The set it belongs to, when given rather than read from the expected
    // file's name (an in-process check's crops).
    bool given_set = false;
    std::string prefix, extension;
    int m = 0, k = 0;
    // In-process checks: whether the crop counts as differing for its set's
    // rule (-1: when it is not the same), and the findings' figures.
    int rule_differs = -1;
    int layout = 0;
    overrun_facts overrun;
    fault_facts fault;
    int findings = 0;
    int fault_layout = 0, overrun_layout = 0, changed_layout = 0, differs_layout = 0;
    int value_bits = 0;
    long long poison_pixels = 0;
};

// The layouts of an in-process check, in the order they run.
inline constexpr int check_layouts[] = {PLV_LAYOUT_ALIGNED, PLV_LAYOUT_END,  PLV_LAYOUT_TIGHT,
                                        PLV_LAYOUT_ODD,     PLV_LAYOUT_ROWS, PLV_LAYOUT_BOTTOM_UP};
inline constexpr int all_layouts = PLV_LAYOUT_ALIGNED | PLV_LAYOUT_END | PLV_LAYOUT_TIGHT |
                                   PLV_LAYOUT_ODD | PLV_LAYOUT_ROWS | PLV_LAYOUT_BOTTOM_UP;

// A layout's name in the records and the reports: "aligned", "end", "tight",
// "odd", "rows", "bottom-up"; and as a record's actual side names it, "(aligned layout)".
const char* layout_name(int layout);
const char* layout_label(int layout);

// A note on one file, in the order they came; equal texts are said once.
struct file_note {
    std::string name, text;
};

struct run_facts {
    bool with_sets = false;  // the outputs show each set, its rule and the counts
    int left_out = 0;        // files of the expected folder that are not expected
    std::string left_out_example;
    std::string checked;  // in-process: what was checked, in words; "" for files
};

// The C view of an outcome (plorvane/result.h), made here alone: its strings
// point into o's, and its place in a set (set, m, k) is left for make_result.
plv_record c_record(const outcome& o);
// And its detail: the cause's and the check's figures, the fault's convention.
plv_detail c_detail(const outcome& o);

// The order of the outcomes' records in their result: each set's crops by
// (k, m), the sets by prefix and extension, then the rest by name.
std::vector<std::size_t> result_order(const std::vector<outcome>& outcomes);

// The result of the outcomes, given in any order. Crops are the records whose
// expected file is named PREFIX_m_k.pmt or .png; a set is their prefix and
// extension. Free it with plv_result_free.
plv_result* make_result(const std::vector<outcome>& outcomes, const std::vector<file_note>& notes,
                        const run_facts& facts);
// Frees a result of make_result and everything it points to; NULL is allowed.
void plv_result_free(plv_result* result);
