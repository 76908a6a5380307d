// The names of a set of crops, as plorvane and pmtcrops write them:
// PREFIX_m_k.pmt (or .png), left offset m, right trim k.
#pragma once

#include <string>

// Splits a name "PREFIX_m_k.pmt" or "PREFIX_m_k.png" (m and k plain decimal
// numbers of 1 to 4 digits, no leading zero) into its parts. Returns false for
// any other name, which then belongs to no set.
bool crop_set_name(const std::string& name, std::string& prefix, std::string& extension, int& m,
                   int& k);
