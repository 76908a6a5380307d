// The picture formats' planes: what each plane of a format holds, the size of
// its units and how its chroma is subsampled, and the plane a crop of the
// picture makes. A packed picture is one plane of its pixels.
#pragma once

#include "plorvane/check.h"

// A crop: its place in the picture, x and y, and its size; or its place and
// size in one plane, in the plane's units.
struct crop {
    long long x;
    int y, w, h;
};

// One plane of a format.
struct plane_spec {
    const char* name;  // "Y", "U", "UV", ...; "" for a packed picture's
    int unit_bits;     // a unit's bits: a sample, a pair, a group of two pixels
    int sample_bits;   // 8 or 16; a packed picture's pixel bits
    int across, down;  // pixels a unit covers across and down: 1 or 2
};

// A format's planes, in the order the views give them.
struct format_spec {
    int format = PLV_PICTURE_PACKED;
    int planes = 1;
    plane_spec plane[PLV_MAX_PLANES]{};
};

// Whether format is one of enum plv_picture_format.
bool valid_format(int format);

// The planes of format; a packed one of packed_bits a pixel.
format_spec format_of(int format, int packed_bits);

// The format's name: "I420", "NV12"; "packed" for pixels of one plane.
const char* format_name(int format);

// The bytes a pixel of a row of the first plane takes, times 8: a packed
// picture's bits per pixel, else 8 or 16.
int first_plane_bits(const format_spec& f);

// Where a crop of the picture lies in one plane, in its units. The crop's x
// and y are at a unit's first pixel; its far edge rounds up.
inline crop plane_crop(const plane_spec& p, const crop& at)
{
    return {at.x / p.across, at.y / p.down, (at.w + p.across - 1) / p.across,
            (at.h + p.down - 1) / p.down};
}

// The pixels a crop's x and y step by: 2 across where either format is
// subsampled across, 2 down where either is 4:2:0.
int crop_step_across(const format_spec& a, const format_spec& b);
int crop_step_down(const format_spec& a, const format_spec& b);
