// The table pmtcmp prints for a set of crops named PREFIX_m_k.pmt (or .png), as
// plorvane and pmtcrops name them: left offset m across, right trim k down, one
// mark per crop, so that an alignment fault shows as a row, a column or a
// pattern. Every line fits 80 columns, whatever the set's size.
#pragma once

#include <map>
#include <string>
#include <utility>

enum crop_mark : char {
    mark_same = '.',
    mark_differs = 'X',
    mark_missing = '-',
    mark_trouble = '!',
    mark_overrun = 'O',  // in-process checks only
    mark_fault = 'F',
    mark_source_changed = 'S',
};

using crop_marks = std::map<std::pair<int, int>, crop_mark>;  // by (m, k)

// The table of one set. Up to 32 offsets, marks stand apart (labelled in full
// where that fits); more, they stand side by side, in blocks of 64 offsets each
// with its own header; columns are labelled at multiples of 8 where labels
// cannot all fit.
std::string crop_table(const std::string& prefix, const std::string& extension,
                       const crop_marks& marks);
