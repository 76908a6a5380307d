// The crop schedule: the 64 crops of the loaded picture, for right trims k = 0..7
// (outer) and left offsets m = 0..7 (inner), each from row 5, 393 rows high, and
// covering columns m to 639 - k. Crop m, k goes to the file BASE_m_k.pmt.
#pragma once

#include <cstddef>

inline constexpr int crop_top = 5;
inline constexpr int crop_height = 393;
inline constexpr int crop_steps = 8;  // left offsets and right trims each run 0..7

// Writes the output name of crop m, k into out, of size bytes: base "tst", m 3
// and k 0 give "tst_3_0.pmt".
void crop_file_name(char* out, std::size_t size, const char* base, int m, int k);

// Writes all 64 crops in schedule order, going on past any failure. For each crop
// that failed prints "file create error : NAME" or "file write error : NAME" on
// standard output. Returns the number of crops that failed.
int write_crop_files(const char* base);
