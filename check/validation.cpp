/*
 * Decides whether options and a picture can be run before anything is allocated or called, and
 * words the first reason why not. take_options fills a full set of options from the caller's, and
 * check_options then tests them against the formats and size held in c, using most_allowed for the
 * room past a row's end. check_picture tests a caller's view on its own: size, pixels and strides.
 * An empty failure means accepted. Within each check the order matters, as later sums rely on the
 * ranges tested earlier.
 */
#include "validation.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "check_types.h"
#include "layout_geometry.h"
#include "system/guard_pages.h"

// Zero, negative numbers and depths between the listed ones, such as 12, come out false.
bool valid_bits(int bits)
{
    for (const int b : {1, 2, 4, 8, 16, 24, 32, 64, 128})
        if (bits == b)
            return true;
    return false;
}

// The most bytes past a row's end that any plane of the crops walked here may be allowed, for
// comparison with the padding.
std::size_t most_allowed(const plv_options& o, const plv_check& c)
{
    // A multiple of 0 or 1 allows nothing extra, so without byte allowances either the walk over
    // the crops is skipped.
    if (!o.overwrite_bytes && !o.overread_bytes && o.overwrite_multiple < 2 &&
        o.overread_multiple < 2)
        return 0;
    std::size_t most = 0;
    auto side = [&](const format_spec& f, const crop& at, const allowance& a) {
        for (int i = 0; i < f.planes; ++i) {
            const plane_spec& s = f.plane[i];
            // The width is in the plane's own units, which is what unit_bits measures.
            const int w = plane_crop(s, at).w;
            most = std::max(most, allowed_past(a, w, s.unit_bits, 0));
            // At 2 bits a unit the last offset is 6. The allowance is worked out there too, since
            // the offset shifts where in its byte the row ends.
            if (s.unit_bits < 8)  // a row starting at its last bit offset
                most = std::max(most, allowed_past(a, w, s.unit_bits, 8 - s.unit_bits));
        }
    };
    // Each m and k is tried, so the result does not assume that the widest row is allowed the
    // most.
    for (int m = o.left_low; m <= o.left_high; ++m)
        for (int k = o.right_low; k <= o.right_high; ++k) {
            const crop at = crop_of(c, {m, k, o.top, o.bottom});
            // The source is only read and the target written, so each side has its own allowance;
            // the target's rows are measured on the crop after scaling or turning.
            side(c.source_format, at, read_allowance(o));
            side(c.target_format, target_crop(o, at), write_allowance(o));
        }
    return most;
}

// Returns at the first option refused. The simple ranges come first because the products and crop
// sizes further down are formed from them.
failure check_options(const plv_options& o, const plv_check& c)
{
    const int width = c.width, height = c.height, bits = c.bits;
    if (!valid_bits(bits) || !valid_bits(o.target_bits_per_pixel))
        return "bits per pixel must be 1, 2, 4, 8, 16, 24, 32, 64 or 128";
    if (o.left_low < 0 || o.left_low > o.left_high || o.right_low < 0 || o.right_low > o.right_high)
        return "the ranges of m and k must be A-B with 0 <= A <= B";
    if (o.top < 0 || o.bottom < 0 || o.padding < 0 || o.padding > (1 << 20))
        return "top, bottom and padding must be 0 or more (padding at most 1048576)";
    // A range's high end at or below its low end is the low end alone.
    if (1LL * (last_top(o) - o.top + 1) * (last_bottom(o) - o.bottom + 1) *
            (o.left_high - o.left_low + 1) * (o.right_high - o.right_low + 1) >
        1 << 20)
        return "the ranges of m, k, top and bottom ask for more than 1048576 crops";
    // The first test catches no layout at all and a set sign bit, the second any bit outside
    // all_layouts.
    if (o.layouts <= 0 || (o.layouts & ~all_layouts))
        return "layouts must be one or more of PLV_LAYOUT_ALIGNED, PLV_LAYOUT_END, "
               "PLV_LAYOUT_TIGHT, PLV_LAYOUT_ODD, PLV_LAYOUT_ROWS and PLV_LAYOUT_BOTTOM_UP, and no "
               "other bit";
    if (o.guard_pages != 0 && o.guard_pages != 1)
        return "guard_pages must be 0 or 1";
    if (o.target_alignments < 1 || o.target_alignments > address_period)
        return "target_alignments must be 1 to 64";
    if ((o.lsb_first != 0 && o.lsb_first != 1) || (o.bit_offsets != 0 && o.bit_offsets != 1))
        return "lsb_first and bit_offsets must be 0 or 1";
    // The upper bound is one hour; 0 asks for no limit.
    if (o.time_limit < 0 || o.time_limit > 3600000)
        return "time_limit must be 0 to 3600000 (milliseconds)";
    // A limit that could not be kept is refused rather than ignored; 0 passes on any system.
    if (o.time_limit && !time_limits_kept())
        return "time_limit is not kept on this system";
    if (o.convention & ~PLV_CONVENTION_ALL)
        return "convention must be PLV_CONVENTION_* bits (PLV_CONVENTION_ALL at most)";
    // 0 is let through and stands for 1, so fields left at zero mean no scaling.
    for (const int n : {o.scale_x_num, o.scale_x_den, o.scale_y_num, o.scale_y_den})
        if (n < 0 || n > 16)
            return "scale_x_num, scale_x_den, scale_y_num and scale_y_den must be 1 to 16 (0: 1)";
    if ((o.scale_round_up != 0 && o.scale_round_up != 1) || (o.swap_axes != 0 && o.swap_axes != 1))
        return "scale_round_up and swap_axes must be 0 or 1";
    if (o.stride_multiple < 0 || o.stride_multiple > 4096 || o.row_alignment < 0 ||
        o.row_alignment > 4096)
        return "stride_multiple and row_alignment must be 0 to 4096";
    if ((o.positive_stride != 0 && o.positive_stride != 1) ||
        (o.wide_strides != 0 && o.wide_strides != 1))
        return "positive_stride and wide_strides must be 0 or 1";
    if (o.overwrite_bytes < 0 || o.overwrite_bytes > (1 << 20) || o.overread_bytes < 0 ||
        o.overread_bytes > (1 << 20) || o.overwrite_multiple < 0 || o.overwrite_multiple > 4096 ||
        o.overread_multiple < 0 || o.overread_multiple > 4096)
        return "overwrite_bytes and overread_bytes must be 0 to 1048576, overwrite_multiple and "
               "overread_multiple 0 to 4096";
    // The null test must come first, as the second reads the name's first character.
    if (!o.name || !*o.name)
        return "the set needs a name";
    if (width <= 0 || height <= 0)
        return "the picture's width and height must be at least 1";
    // Subsampled formats step the crops' x and y by chroma samples.
    const long long across = crop_step_across(c.source_format, c.target_format);
    const long long down = crop_step_down(c.source_format, c.target_format);
    // Tests the narrowest and lowest crop, from the high end of each range. With a width of 10, a
    // step of 2 and right_high 3, a left_high of 3 leaves 10 - 6 - 3 = 1 and passes, while 4
    // leaves -1 and is refused. The sums are in 64 bits, so large ranges cannot wrap.
    if (1LL * width - across * o.left_high - o.right_high < 1 ||
        1LL * height - down * last_top(o) - last_bottom(o) < 1)
        return "the picture (" + std::to_string(width) + "x" + std::to_string(height) +
               ") is too small for the ranges and rows asked";
    // A target of another size: its rows and columns in reach of an int.
    const bool scaled = !target_of_crop_size(o);
    // 16 is the largest numerator accepted above, so the longer side may be at most 134217727: one
    // more would make 2147483648, past INT_MAX.
    if (scaled && 16LL * std::max(width, height) > INT_MAX)
        return "the picture is too large for a target scaled or turned";
    // The smallest crop's target must have a pixel.
    const crop smallest{across * o.left_high, int(down * last_top(o)),
                        int(width - across * o.left_high - o.right_high),
                        int(height - down * last_top(o) - last_bottom(o))};
    const crop least_target = target_crop(o, smallest);
    // The source crop has a pixel by now, but a scale below 1 can still round a side of its target
    // down to 0.
    if (least_target.w < 1 || least_target.h < 1)
        return "the smallest crop (" + std::to_string(smallest.w) + "x" +
               std::to_string(smallest.h) + ") makes an empty target at the scale asked";
    // Every buffer of the run, without overflow: a row of the widest crop at
    // the widest depth (of any plane: 32 bits a unit of two pixels at most
    // below 128), or of its target, scaled up to 16 times on either axis, its
    // padding, and the rows.
    const wide most_bits = wide(std::max({bits, o.target_bits_per_pixel, 32}));
    // When scaled, the longer picture side times 16 bounds both the rows and the columns, as the
    // axes may also be swapped.
    const wide side = scaled ? wide(std::max(width, height)) * 16 : wide(height);
    // The widest source crop comes from the low ends of the ranges; the larger of it and the
    // scaled side is taken, in bits.
    const wide widest =
        std::max(wide(width - across * o.left_low - o.right_low), scaled ? side : wide(0)) *
        most_bits;
    // Each row is rounded up to address_period, with one period more for the buffer's start. With
    // a period of 64, 100 pixels of 32 bits, a padding of 64 and 10 rows: 400 + 1 + 64 = 465
    // becomes 512, and the block 64 + 5120 = 5184 bytes.
    const wide block =
        address_period + round_up(widest / 8 + 1 + wide(o.padding), address_period) * side;
    const wide copy = wide(width) * wide(bits) / 8 * wide(height);
    // At an eighth of SIZE_MAX, the sizes of up to eight such buffers still add up within a
    // size_t.
    if (block > wide(SIZE_MAX / 8) || copy > wide(SIZE_MAX / 8))
        return "the picture is too large: its buffers would not fit in memory";
    // Each allowance within the padding, for every crop's planes.
    const std::size_t most = most_allowed(o, c);
    // An allowance equal to the padding passes; a larger one would reach beyond the bytes laid out
    // after a row.
    if (most > std::size_t(o.padding))
        return "an allowance past a row's end of up to " + std::to_string(most) +
               " bytes is more than the padding (" + std::to_string(o.padding) + ")";
    // The widest stride a view may give, of any plane in any layout asked:
    // in an int, as most routines take it, unless wide strides are asked for.
    const crop largest = crop_of(c, {o.left_low, o.right_low, o.top, o.bottom});
    // The low ends of the ranges give the largest crop, and so the longest rows.
    const crop largest_target = target_crop(o, largest);
    // Becomes the longest row in bytes over the planes of both formats, since one bound on the
    // stride has to serve them all.
    wide row = 0;
    for (int i = 0; i < c.source_format.planes; ++i)
        row = std::max(row, wide(bytes_of(plane_crop(c.source_format.plane[i], largest).w,
                                          c.source_format.plane[i].unit_bits)));
    for (int i = 0; i < c.target_format.planes; ++i)
        row = std::max(row, wide(bytes_of(plane_crop(c.target_format.plane[i], largest_target).w,
                                          c.target_format.plane[i].unit_bits)));
    const wide page = page_size();
    // The rows layout spaces rows by whole pages plus one more page: with 4096-byte pages and no
    // allowance, a 1000-byte row gives 4096 + 4096 = 8192. Otherwise, with a padding of 64 and a
    // period of 64, 1000 + 2 + 64 = 1066 becomes 1088.
    const wide stride = (o.layouts & PLV_LAYOUT_ROWS)
                            ? round_up(row + 1 + wide(most), page) + page
                            : round_up(row + 2 + wide(o.padding), address_period);
    // A stride of exactly INT_MAX still fits; past it the caller has to ask for wide strides.
    if (stride > wide(INT_MAX) && o.wide_strides != 1)
        return "its rows would lie up to " + std::to_string((unsigned long long)stride) +
               " bytes apart, more than an int stride holds (2147483647): set wide_strides to "
               "give such strides";
    return "";
}

// Starts from the defaults, which are the whole answer when given is null. Values are not judged
// here, only the struct's size.
failure take_options(const plv_options* given, plv_options& o)
{
    plv_default_options(&o);
    if (!given)
        return "";
    // Below this range the size field itself would not be covered; above it the copy would run
    // past the end of o.
    if (given->size < sizeof given->size || given->size > sizeof(plv_options))
        return "the options' size (" + std::to_string(given->size) +
               ") is not that of any version of plv_options: set it with plv_default_options";
    std::memcpy(&o, given, given->size);
    // The copy replaced size with the caller's, perhaps shorter, one; o is complete.
    o.size = sizeof o;
    // Options from a header before bit offsets keep the crops at a byte's
    // first bit, as their routines were written for.
    if (given->size < offsetof(plv_options, bit_offsets) + sizeof o.bit_offsets)
        o.bit_offsets = 0;
    return "";
}

failure check_picture(const plv_source_view& p, const format_spec& f)
{
    if (f.format != PLV_PICTURE_PACKED) {
        if (p.width < 1 || p.height < 1)
            return "the picture's width and height must be at least 1";
        for (int i = 0; i < f.planes; ++i) {
            // The whole picture taken as a crop gives the plane's own width, smaller than the
            // picture's where the plane is subsampled.
            const crop whole = plane_crop(f.plane[i], {0, 0, p.width, p.height});
            const plv_source_plane& given = p.planes[i];
            const std::string name = std::string("the picture's ") + f.plane[i].name + " plane";
            if (!given.pixels)
                return name + " has no pixels (NULL)";
            const wide row = wide(whole.w) * wide(f.plane[i].unit_bits) / 8;
            // Negated as unsigned, because the most negative stride has no positive counterpart in
            // its signed type; -640 gives 640.
            const unsigned long long magnitude = given.stride < 0
                                                     ? 0ULL - (unsigned long long)given.stride
                                                     : (unsigned long long)given.stride;
            if (wide(magnitude) < row)
                return name + "'s stride (" + std::to_string(given.stride) +
                       ") is smaller than a row's bytes (" +
                       std::to_string((unsigned long long)row) + ")";
        }
        return "";
    }
    if (!valid_bits(p.bits_per_pixel))
        return "bits per pixel must be 1, 2, 4, 8, 16, 24, 32, 64 or 128";
    // Tested before the row is worked out, so no negative width enters the product.
    if (p.width < 1 || p.height < 1)
        return "the picture's width and height must be at least 1";
    if (!p.pixels)
        return "the picture has no pixels (NULL)";
    // Rounded up to whole bytes: 10 pixels of 1 bit take 17 / 8 = 2.
    const wide row = (wide(p.width) * wide(p.bits_per_pixel) + 7) / 8;
    const unsigned long long magnitude =
        p.stride < 0 ? 0ULL - (unsigned long long)p.stride : (unsigned long long)p.stride;
    const wide stride = magnitude;
    // Rows may touch, as a stride equal to the row passes, but not overlap. The test holds for a
    // picture of one row too, so a stride of 0 is refused.
    if (stride < row)
        return "the picture's stride (" + std::to_string(p.stride) +
               ") is smaller than a row's bytes (" + std::to_string((unsigned long long)row) + ")";
    return "";
}
