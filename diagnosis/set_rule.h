// The rule behind a set's differing crops, in terms of alignment: the simplest
// FIELD % N == R or FIELD % N != R that selects exactly the crops that differ,
// FIELD one of x (the crop's left column in the source), end (x + width),
// width, m and k, y (its first row in the source) and height, N one of 2, 4,
// ... 64; simplest is the smallest N, then that order of fields (where a crop
// lies in the source first, since alignment faults follow it), then ==
// before !=. Crops of one row range share their y and height, which then
// select no crop apart.
#pragma once

#include <string>
#include <vector>

#include "plorvane/result.h"

struct crop_fact {
    int m, k;
    long long x;
    int width;
    bool differs;
    long long y = 0;
    int height = 0;
};

// The rule of a set: PLV_RULE_NONE when no crop differs.
plv_rule find_rule(const std::vector<crop_fact>& crops);

// "x % 2 == 1", "all 64 differ" or "none of that form fits the 3 that differ".
std::string describe_rule(const plv_rule& rule);
