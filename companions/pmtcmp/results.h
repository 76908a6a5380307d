// pmtcmp's results for scripts and CI dashboards: JSON Lines (one object per
// compared, missing or unreadable file, one per set, one for the run) and
// JUnit XML (one testsuite per set, one testcase per crop). The names are
// documented in pmtcmp(1); scripts rely on them.
#pragma once

#include <string>
#include <vector>

#include "cause.h"
#include "compare.h"
#include "crop_table.h"
#include "set_rule.h"

// One expected file and what came of it.
struct pair_record {
    std::string expected, actual;  // the paths as given; actual "" when missing
    bool in_set = false;           // its name carries m and k
    std::string set;               // the set's prefix and extension, when in one
    int m = 0, k = 0;
    crop_mark mark = mark_trouble;
    std::string reason;  // why it is unreadable
    comparison c;        // when compared
    bool has_cause = false;
    cause why;
    std::string report;  // the report line and the cause line, as the text says them
};

struct counts {
    int compared = 0, same = 0, differ = 0, missing = 0, unreadable = 0;
};

counts count(const std::vector<pair_record>& records);
counts count(const crop_marks& marks);

std::string json_line(const pair_record& r);
std::string json_set_line(const std::string& set, const counts& n, const set_rule* rule);
std::string json_run_line(const counts& n);

// The JUnit XML of a run: a testsuite per set (files in no set form one of
// their own, named "others"), a testcase per expected file, named by its stem.
std::string junit_xml(const std::vector<pair_record>& records);
