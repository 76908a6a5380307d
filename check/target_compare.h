// The target a call left, judged against the reference's output: every
// pixel of every row compared (the used bits of a row's last byte too, a
// row at a bit offset read to bit 0 first), each difference noted in the
// record as pmtcmp notes a file's, and the cause found on the rows unpacked
// to a value a pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "check_types.h"
#include "layout_geometry.h"
#include "watched_call.h"

// How a run packs its pixels smaller than a byte, and a row's worth of
// scratch to read a row in.
struct packing {
    bool lsb_first;
    std::uint8_t* line;  // the widest target row's bytes
};

// The target's rows against the reference's (expected: rows of the crop's
// bytes, its first pixel at bit 0): every pixel of every row, the used bits
// of a row's last byte included, into r (note_difference); and how many of
// the differing pixels hold the source's poison (r.poison_pixels, said only
// where it is far more frequent than the picture's own pixels of that value
// make it by chance). Returns whether every differing pixel holds the target's poison:
// the routine did not write them. The bits of a row's bytes before its first
// pixel and after its last are not compared.
bool compare_rows(const std::uint8_t* first, const placement& tp,
                  const std::vector<std::uint8_t>& expected, const crop& at, int tbits,
                  std::uint8_t target_poison, std::uint8_t source_poison, const packing& pk,
                  plv_record& r);

// The cause of a difference, into f's record and detail: the target not
// written at all; else what the cause finder makes of the rows, unpacked to
// a byte a pixel or to a value a pixel of up to 64 bits (none for wider
// pixels).
void find_difference_cause(const std::uint8_t* first, const placement& tp,
                           const std::vector<std::uint8_t>& expected, const crop& at, int tbits,
                           bool lsb_first, bool all_unwritten, int laid_pitch, outcome& f);

// What the target's first differing plane (first) holds, into f's detail,
// where its picture has several: another plane's samples exactly, or its own
// pairs the other way round; and whether only the last column or row of a
// subsampled plane differs at an odd width or height (a chroma size rounded
// down). f's record holds the plane's differences; at is the target's
// rectangle.
void name_plane_difference(const plv_check& c, const buffers& b, const laid_crop& laid, int first,
                           const crop& at, outcome& f);
