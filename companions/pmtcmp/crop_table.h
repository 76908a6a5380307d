// The table pmtcmp prints for a set of crops named PREFIX_m_k.pmt, as plorvane
// and pmtcrops name them: left offset m across, right trim k down, one mark per
// crop, so that an alignment fault shows as a row, a column or a pattern.
#pragma once

#include <map>
#include <string>
#include <utility>

// Splits a name "PREFIX_m_k.pmt" (m and k of 1 to 4 digits) into its parts.
// Returns false for any other name.
bool crop_set_name(const std::string& name, std::string& prefix, int& m, int& k);

enum crop_mark : char {
    mark_same = '.',
    mark_differs = 'X',
    mark_missing = '-',
    mark_trouble = '!',
};

// The table of one set, given the mark of each crop by (m, k); "" when the
// ranges are too wide to show (more than 256 columns or rows).
std::string crop_table(const std::string& prefix, const std::map<std::pair<int, int>, char>& marks);
