#include "png_to_djp.h"

#include "base/picture_formats.h"
#include "companions/common/blind_spots.h"
#include "png/png_files.h"

djp_result png_to_djp(const std::uint8_t* data, std::size_t size)
{
    djp_result result;
    picture p;
    png_reading reading;
    reading.need_width = picture_width;
    reading.need_height = picture_height;
    result.error = read_png(data, size, p, reading);
    if (result.error)
        return result;
    if (reading.dropped_transparency)
        result.notes.push_back("transparency dropped (DJP has none)");
    // Where plorvane's crops could not show a fault.
    const crop_extent set{0, crop_steps - 1, 0, crop_steps - 1, crop_top, crop_bottom};
    for (const std::string& note : blind_spots(p, set))
        result.notes.push_back(note);
    // A grey PNG's values index the grey palette read with it.
    p.has_palette = true;
    result.file = encode_djp(p);
    return result;
}
