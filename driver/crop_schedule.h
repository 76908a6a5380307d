// The crop schedule: the 64 crops of the loaded picture, for right trims k = 0..7
// (outer) and left offsets m = 0..7 (inner), each from row 5, 393 rows high, and
// covering columns m to 639 - k. Crop m, k goes to the file BASE_m_k.pmt.
#pragma once

#include <cstddef>

#include "base/picture_formats.h"  // crop_top, crop_height, crop_steps
#include "imagefiles/pmt_writer.h"
#include "system/files.h"

inline constexpr int crop_count = crop_steps * crop_steps;

// Crop i of the schedule: k = i / 8 outer, m = i % 8 inner.
struct crop_place {
    int m, k;
};
inline constexpr crop_place crop_at(int i) { return {i % crop_steps, i / crop_steps}; }

// The output name of a crop: base "tst", m 3 and k 0 give "tst_3_0.pmt".
struct crop_name {
    char text[64];
};
crop_name name_of_crop(const char* base, crop_place crop);

// Writes one crop to its file and returns how it went; it prints nothing. A
// crop whose name stands for the input file (the file itself, a hard link or a
// symbolic link to it) is not written, so that the picture is never replaced by
// its own crop: it fails as a file that cannot be created.
pmt_status write_crop_file(const crop_name& name, crop_place crop, const file_id& input);
