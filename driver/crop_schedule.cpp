/*
 * Names the crop files and writes them through write_pmt, refusing a name that stands for the
 * input.
 */
#include "crop_schedule.h"

#include <cstdio>

crop_name name_of_crop(const char* base, crop_place crop)
{
    crop_name name;
    std::snprintf(name.text, sizeof name.text, "%s_%d_%d.pmt", base, crop.m, crop.k);
    return name;
}

pmt_status write_crop_file(const crop_name& name, crop_place crop, const file_id& input)
{
    if (input.known && id_of_file(name.text) == input)
        return PMT_CANNOT_CREATE;
    // For m 3, k 0 the width is 637, columns 3 to 639.
    return write_pmt(name.text, crop.m, crop_top, image_width - crop.k - crop.m, crop_height);
}
