/*
 * Turns a picture format's number into a description of its planes, which the rest of the code
 * works from. format_of builds that description by value, and the crop steps and first_plane_bits
 * read only the result. A number with no case of its own is described as packed, so valid_format
 * is what tells an unknown format from a real one.
 */
#include "plane_formats.h"

#include <algorithm>

bool valid_format(int format) { return format >= PLV_PICTURE_PACKED && format <= PLV_PICTURE_I010; }

format_spec format_of(int format, int packed_bits)
{
    format_spec f;
    f.format = format;
    auto planes = [&](std::initializer_list<plane_spec> list) {
        f.planes = int(list.size());
        std::copy(list.begin(), list.end(), f.plane);
    };
    switch (format) {
    case PLV_PICTURE_I420:
        planes({{"Y", 8, 8, 1, 1}, {"U", 8, 8, 2, 2}, {"V", 8, 8, 2, 2}});
        break;
    case PLV_PICTURE_YV12:
        // The planes of I420 with the chroma swapped: the list's order is the order of the views,
        // so V has index 1 here.
        planes({{"Y", 8, 8, 1, 1}, {"V", 8, 8, 2, 2}, {"U", 8, 8, 2, 2}});
        break;
    case PLV_PICTURE_I422:
        planes({{"Y", 8, 8, 1, 1}, {"U", 8, 8, 2, 1}, {"V", 8, 8, 2, 1}});
        break;
    case PLV_PICTURE_I444:
        planes({{"Y", 8, 8, 1, 1}, {"U", 8, 8, 1, 1}, {"V", 8, 8, 1, 1}});
        break;
    case PLV_PICTURE_NV12:
        planes({{"Y", 8, 8, 1, 1}, {"UV", 16, 8, 2, 2}});
        break;
    case PLV_PICTURE_NV21:
        planes({{"Y", 8, 8, 1, 1}, {"VU", 16, 8, 2, 2}});
        break;
    case PLV_PICTURE_YUY2:
        planes({{"YUY2", 32, 8, 2, 1}});
        break;
    case PLV_PICTURE_UYVY:
        planes({{"UYVY", 32, 8, 2, 1}});
        break;
    case PLV_PICTURE_P010:
        planes({{"Y", 16, 16, 1, 1}, {"UV", 32, 16, 2, 2}});
        break;
    case PLV_PICTURE_I010:
        planes({{"Y", 16, 16, 1, 1}, {"U", 16, 16, 2, 2}, {"V", 16, 16, 2, 2}});
        break;
    default:
        planes({{"", packed_bits, packed_bits, 1, 1}});
        break;
    }
    return f;
}

const char* format_name(int format)
{
    // Indexed by the format's value, so the names must stay in the enum's numeric order;
    // valid_format keeps the index in range.
    static const char* const names[] = {"packed", "I420", "YV12", "I422", "I444", "NV12",
                                        "NV21",   "YUY2", "UYVY", "P010", "I010"};
    return valid_format(format) ? names[format] : "?";
}

int first_plane_bits(const format_spec& f)
{
    const plane_spec& p = f.plane[0];
    // A YUY2 unit is 32 bits over 2 pixels, giving 16; NV12's Y unit is 8 bits over 1, giving 8.
    return f.format == PLV_PICTURE_PACKED ? p.unit_bits : p.unit_bits / p.across;
}

int crop_step_across(const format_spec& a, const format_spec& b)
{
    // Coverages are 1 or 2, so the largest is a multiple of them all: YUY2 against I444 gives 2
    // here, but 1 down.
    int step = 1;
    for (const format_spec* f : {&a, &b})
        for (int i = 0; i < f->planes; ++i)
            step = std::max(step, f->plane[i].across);
    return step;
}

int crop_step_down(const format_spec& a, const format_spec& b)
{
    int step = 1;
    for (const format_spec* f : {&a, &b})
        for (int i = 0; i < f->planes; ++i)
            step = std::max(step, f->plane[i].down);
    return step;
}
