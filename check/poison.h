// The poison around a crop: every byte of a block that is not the crop's
// pixels is filled with one value before a call, so that a read past a row
// brings back a value the reference never made, and a write past one shows
// after it. Laying a crop out, checking the source is as laid, and finding
// the poison the routine changed past the target's rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "check_types.h"
#include "layout_geometry.h"

// The source's poison in layouts placed by x and at the block's end; the
// target's is its complement.
constexpr std::uint8_t aligned_poison = 0xA5, end_poison = 0x5A;

// Whether the n bytes at from all hold poison.
bool all_poison(const std::uint8_t* from, std::size_t n, std::uint8_t poison);

// Fills block with poison and lays the crop's rows of one plane of the
// check's picture into it, at (in the plane's units); without a plane
// (nullptr), poison there too.
void lay_out(const stored_plane* from, guarded_block& b, std::uint8_t poison, const placement& p,
             const crop& at, bool lsb_first);

// Whether every byte of b is as lay_out left it: poison, and the crop's rows.
bool source_as_laid(const stored_plane& from, const guarded_block& b, const placement& p,
                    const crop& at, bool lsb_first);

// Whether poison outside the target's pixels of a crop of h rows changed;
// where it did, the most bytes past a row's end and the rows into r's
// overrun_* fields (-1: before the first row, h: past the last).
bool find_overrun(const guarded_block& b, const placement& p, int h, plv_record& r);
