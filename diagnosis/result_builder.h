// Builds the one result of a check (plorvane/result.h) from what came of each
// expected picture: the sets and their order, the counts, each set's rule and
// causes, computed here once; the outputs only read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "outcome.h"
#include "plorvane/result.h"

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

// o's record as a result holds it, its strings pointing into o's own (for
// as long as o lives) and what it differs in decided.
plv_record record_with_strings(const outcome& o);

// The order of the outcomes' records in their result: each set's crops by
// (k, m), the sets by prefix and extension, then the rest by name.
std::vector<std::size_t> result_order(const std::vector<outcome>& outcomes);

// The result of the outcomes, given in any order. Crops are the records whose
// expected file is named PREFIX_m_k.pmt or .png; a set is their prefix and
// extension. The records are the outcomes' own, their strings pointed at
// copies of the outcomes'. Free it with free_result.
plv_result* make_result(const std::vector<outcome>& outcomes, const std::vector<file_note>& notes,
                        const run_facts& facts);
// Frees a result of make_result and everything it points to; NULL is allowed.
void free_result(plv_result* result);
