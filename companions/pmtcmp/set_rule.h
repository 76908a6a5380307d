// The rule behind a set's differing crops, in terms of alignment: the simplest
// FIELD % N == R or FIELD % N != R that selects exactly the crops that differ,
// FIELD one of m, k, x (the crop's left column in the source), width and end
// (x + width), N one of 2, 4, ... 64; simplest is the smallest N, then that
// order of fields, then == before !=.
#pragma once

#include <string>
#include <vector>

struct crop_fact {
    int m, k;
    long long x;
    int width;
    bool differs;
};

struct set_rule {
    enum { all, none, found } kind = none;
    const char* field = "";
    int modulus = 0;
    bool equal = true;
    int value = 0;
    int differ = 0;  // how many differ
};

// The rule of a set in which some crop differs.
set_rule find_rule(const std::vector<crop_fact>& crops);

// "width % 2 == 1", "all 64 differ" or "none of that form fits the 3 that differ".
std::string describe(const set_rule& rule);
