// The likely cause of a pair's differing pixels: the first of these kinds that
// accounts for every one of them. Renumbered indices (a one-to-one map), each
// row shifted by up to 64 columns, rows read with a pitch up to 64 off, only a
// tail or head of up to 64 columns, only the last or first rows; else other.
#pragma once

#include <string>

#include "compare.h"

enum cause_kind {
    cause_renumbered,
    cause_shift,
    cause_stride,
    cause_tail,
    cause_head,
    cause_bottom,
    cause_top,
    cause_other
};

struct cause {
    cause_kind kind = cause_other;
    int by = 0;       // shift: actual column x holds expected column x + by
    int pitch = 0;    // stride: the pitch the rows were read with
    int columns = 0;  // tail, head: how many
    int rows = 0;     // bottom, top: how many
    int value = -1;   // tail, head, bottom, top: the one value they all hold, or -1
    int moved = 0;    // renumbered: how many indices moved
};

// The cause of the differing pixels of a comparison whose geometry fits.
cause find_cause(const picture& expected, const picture& actual, const comparison& c);

// Its kind's name ("tail") and the line that says it, without indent or line
// end ("tail: the last 2 columns differ, all 0").
const char* cause_name(cause_kind kind);
std::string describe(const cause& c, int width);
