// Builds the one result of a check (plorvane/result.h) from what came of each
// expected picture: the sets and their order, the counts, each set's rule and
// causes, computed here once; the outputs only read them.
#pragma once

#include <string>
#include <vector>

#include "compare.h"
#include "plorvane/result.h"

// What came of one expected picture.
struct outcome {
    std::string expected, actual;  // the paths as given; actual "" when none
    int result = PLV_UNREADABLE;   // plv_outcome
    std::string trouble_name;      // unreadable: what the reason concerns
    std::string reason;            // unreadable, missing: why
    comparison c;                  // when compared
    bool has_cause = false;
    plv_cause cause{};
};

// A note on one file, in the order they came; equal texts are said once.
struct file_note {
    std::string name, text;
};

struct run_facts {
    bool folders = false;
    int left_out = 0;  // files of the expected folder that are not expected
    std::string left_out_example;
};

// The result of the outcomes, given in any order. Crops are the records whose
// expected file is named PREFIX_m_k.pmt or .png; a set is their prefix and
// extension. Free it with plv_result_free.
plv_result* make_result(const std::vector<outcome>& outcomes, const std::vector<file_note>& notes,
                        const run_facts& facts);
