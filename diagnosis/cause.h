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

#include "compare.h"
#include "plorvane/result.h"

inline constexpr int widest_cause = 64;  // shifts, pitches, rows and bands searched

// What a cause says beyond plv_cause where it says nothing more: over the
// whole compared area, no one value.
// Every field named once: a field added later is 0 here unless set.
constexpr plv_detail make_no_detail()
{
    plv_detail d{};
    d.rows_kind = PLV_ROWS_ALL;
    d.value = -1;
    d.target_alignment = -1;
    d.bit_offset = -1;
    return d;
}
inline constexpr plv_detail no_detail = make_no_detail();

// A cause and what it says beyond plv_cause: the rows a mechanism holds in,
// and an edge's one value at any width.
struct cause_found {
    plv_cause cause{};
    plv_detail detail = no_detail;
};

// The cause of the differing pixels of a comparison whose geometry fits and
// whose pixels differ. laid_pitch: where the rows were read from memory with
// a pitch of their own (an in-process check's source), that pitch in pixels;
// the stride mechanism then reads the expected rows laid out so, and a pixel
// from past a row's end predicts nothing. 0: packed rows.
cause_found find_cause(const picture& expected, const picture& actual, const comparison& c,
                       int laid_pitch = 0);

// The same over pixels of up to 64 bits, a value each: the compared area's
// c.compared.width x c.compared.height values of each picture, row after row.
cause_found find_wide_cause(const std::uint64_t* expected, const std::uint64_t* actual,
                            const comparison& c, int laid_pitch = 0);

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
