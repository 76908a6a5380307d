// The crop schedule: the 64 crops of the loaded picture, for right trims k = 0..7
// (outer) and left offsets m = 0..7 (inner), each from row 5, 393 rows high, and
// covering columns m to 639 - k. Crop m, k goes to the file BASE_m_k.pmt.
#pragma once

#include <cstddef>

#include "base/picture_formats.h"  // crop_top, crop_height, crop_steps
#include "system/files.h"

// Writes all 64 crops in schedule order, going on past any failure. For each crop
// that failed prints "file create error : NAME" or "file write error : NAME" on
// standard output. Returns the number of crops that failed. A crop whose name
// stands for the input file (the file itself, a hard link or a symbolic link to
// it) is not written, so that the picture is never replaced by its own crop: it
// fails as a file that cannot be created.
int write_crop_files(const char* base, const file_id& input);
