// The names of a set of crops, as plorvane and pmtcrops write them:
// PREFIX_m_k.pmt (or .png), left offset m, right trim k; or, for crops in
// both directions, PREFIX_m_k_t_b, rows t dropped above and b below.
#pragma once

#include <string>

// Splits a name "PREFIX_m_k.pmt" or "PREFIX_m_k.png" (m and k plain decimal
// numbers of 1 to 4 digits, no leading zero) into its parts. Returns false for
// any other name, which then belongs to no set.
bool crop_set_name(const std::string& name, std::string& prefix, std::string& extension, int& m,
                   int& k);

// Splits a name "PREFIX_m_k_t_b.pmt" (or .png) into its parts, as
// crop_set_name does. Every such name is also a name PREFIX_m_k of another
// prefix: which reading holds is for the files' origins to tell.
bool crop_set_name_of_rows(const std::string& name, std::string& prefix, std::string& extension,
                           int& m, int& k, int& t, int& b);
