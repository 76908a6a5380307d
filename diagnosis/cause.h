// The likely cause of a pair's differing pixels, and only a true one. Tried in
// this order:
//   renumbered: a one-to-one map of indices over the whole picture, shown by
//   two differing pixels at least, each moved index by two (or 16 differing
//   pixels in all);
//   edge kinds, by where the differences lie: every differing pixel lies in a
//   band of at most 64 columns (tail, head) or rows (bottom, top) that is less
//   than half the picture, the band's outermost column (row) differs
//   somewhere, and the opposite edge is spared;
//   mechanisms, by the values they predict (shift, stride, rows): no pixel
//   of the picture contradicts one (each is predicted, or its source lies
//   outside the expected picture), and it predicts more than half of the
//   differing pixels, and at least two; an edge kind names one (shift or
//   rows) that holds so over its band;
//   else other.
#pragma once

#include <string>

#include "compare.h"
#include "plorvane/result.h"

inline constexpr int widest_cause = 64;  // shifts, pitches, rows and bands searched

// The cause of the differing pixels of a comparison whose geometry fits and
// whose pixels differ. laid_pitch: where the rows were read from memory with
// a pitch of their own (an in-process check's source), that pitch in pixels;
// the stride mechanism then reads the expected rows laid out so, and a pixel
// from past a row's end predicts nothing. 0: packed rows.
plv_cause find_cause(const picture& expected, const picture& actual, const comparison& c,
                     int laid_pitch = 0);

// A kind's name ("tail"), and the line that says a cause, without indent or
// line end ("tail: only the last 2 columns differ, all 0"); width is the
// compared width, which a stride's line names.
const char* cause_name(int kind);
std::string describe_cause(const plv_cause& c, int width);
