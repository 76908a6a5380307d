// What a check is given, refused before anything is allocated or read: the
// options (as the caller's version of plv_options covers them) and the
// picture. Each refusal says why in words, for plv_check_error.
#pragma once

#include "base/failure.h"
#include "check_types.h"
#include "plorvane/check.h"

// Whether bits is a depth the check takes: 1, 2, 4, 8, 16, 24, 32, 64 or 128.
bool valid_bits(int bits);

// The most bytes past a row's end the options' allowances give any plane of
// the run's crops, on either side.
std::size_t most_allowed(const plv_options& o, const plv_check& c);

// The options against each other and against the check's picture (its
// width, height, bits and formats): every range, bit and limit, and every
// buffer of a run within memory.
failure check_options(const plv_options& o, const plv_check& c);

// The options as the caller's size covers them, the rest their defaults
// (options from a header before bit offsets keep the crops at bit 0).
// Fails where the size is that of no version of plv_options.
failure take_options(const plv_options* given, plv_options& o);

// The picture, validated before a byte of it is read: of a format other
// than packed, each of its planes (pixels and stride).
failure check_picture(const plv_source_view& p, const format_spec& f);
