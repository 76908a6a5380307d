// The likely cause of a pair's differing pixels, and only a true one. Tried in
// this order:
//   renumbered (pixels of up to 8 bits: palette indices): a one-to-one map of
//   indices over the whole picture, shown by two differing pixels at least,
//   each moved index by two (or 16 differing pixels in all);
//   edge kinds, by where the differences lie: every differing pixel lies in a
//   band of at most 64 columns (tail, head) or rows (bottom, top) that is less
//   than half the picture, the band's outermost column (row) differs
//   somewhere, and the opposite edge is spared;
//   mechanisms, by the values they predict (shift, stride, rows): no pixel
//   of the picture contradicts one (each is predicted, or its source lies
//   outside the expected picture), and it predicts more than half of the
//   differing pixels, and at least two; an edge kind names one (shift or
//   rows) that holds so over its band;
//   mechanisms by row: every row that differs is wholly explained by the one
//   mechanism with the one parameter (no pixel of the row contradicts it),
//   which predicts more than half of the differing pixels, and at least two:
//   the cause, with the rows it holds in (the rows that differ);
//   else other.
#pragma once

#include <cstdint>
#include <string>

#include <cstddef>

#include "plorvane/result.h"

inline constexpr int widest_cause = 64;  // shifts, pitches, rows and bands searched

// The compared area of one picture, a byte a pixel: row y at first + y * stride.
struct cause_rows {
    const std::uint8_t* first;
    std::size_t stride;
};

// The cause of the differing pixels of a pair whose geometry fits and whose
// pixels differ, over record.compared: set in record.has_cause and
// record.cause, and what it says beyond them (the rows a mechanism holds in,
// an edge's one value at any width) in detail's rows fields and value.
// laid_pitch: where the rows were read from memory with a pitch of their own
// (an in-process check's source), that pitch in pixels; the stride mechanism
// then reads the expected rows laid out so, and a pixel from past a row's end
// predicts nothing. 0: packed rows.
void find_cause(const cause_rows& expected, const cause_rows& actual, int laid_pitch,
                plv_record& record, plv_detail& detail);
// The same over another area than record.compared: one plane's of a
// picture of planes, in its units.
void find_cause_in(const plv_area& area, const cause_rows& expected, const cause_rows& actual,
                   int laid_pitch, plv_record& record, plv_detail& detail);

// The same over pixels of up to 64 bits, a value each: the area's values of
// each picture, row after row.
void find_wide_cause(const plv_area& area, const std::uint64_t* expected,
                     const std::uint64_t* actual, int laid_pitch, plv_record& record,
                     plv_detail& detail);

// A kind's name ("tail"), and the line that says a cause, without indent or
// line end ("tail: only the last 2 columns differ, all 0"); width is the
// compared width, which a stride's line names; value_bits, where more than 8,
// the width values are told at, in hexadecimal.
const char* cause_name(int kind);
std::string describe_cause(const plv_cause& c, const plv_detail& detail, int width,
                           int value_bits = 0);

// A pixel's value: in decimal, or in hexadecimal at its width where pixels
// are wider than a byte (of the widest, its first four bytes).
std::string value_text(long long v, int bits);

// Where a cause holds in words, ", in odd rows (196 of 393)", or "" over the
// whole compared area.
std::string rows_text(const plv_detail& detail);
