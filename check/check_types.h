// The check's own types: the check object the C interface hands out, the
// crops it cuts, where each call of a crop lies, and the buffers a run works
// in. Every unit of the check shares them; nothing outside the check sees them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "diagnosis/outcome.h"
#include "layout_geometry.h"
#include "plane_formats.h"
#include "plorvane/check.h"
#include "system/guard_pages.h"

// A crop's source and target blocks, a block a plane, for the routine or for
// the reference.
struct buffers {
    guarded_block source[PLV_MAX_PLANES], target[PLV_MAX_PLANES];
};

inline void free_buffers(buffers& b)
{
    for (int i = 0; i < PLV_MAX_PLANES; ++i) {
        free_guarded(b.source[i]);
        free_guarded(b.target[i]);
    }
}

// One plane of the check's picture, packed rows of row_bytes: its units'
// bits, its size in units.
struct stored_plane {
    std::vector<std::uint8_t> pixels;
    std::size_t row_bytes = 0;
    int width = 0, height = 0, bits = 8;
};

// A crop's indices: its left offset and right trim, and its rows dropped
// above and below.
struct crop_indices {
    int m, k, t, b;
};

// The last first row and the last bottom trim a run cuts (their ranges'
// high ends, where asked), and whether either is a range.
inline int last_top(const plv_options& o) { return o.top_high > o.top ? o.top_high : o.top; }
inline int last_bottom(const plv_options& o)
{
    return o.bottom_high > o.bottom ? o.bottom_high : o.bottom;
}
inline bool rows_in_ranges(const plv_options& o)
{
    return last_top(o) > o.top || last_bottom(o) > o.bottom;
}

// Calls f on every crop's indices of the options' ranges, in a run's order:
// bottom trims outermost, then first rows, right trims and left offsets, so
// that a run without ranges of rows is k outer, m inner; f returns false to
// stop there. Returns whether it went through every crop.
template <class F>
bool each_crop(const plv_options& o, F&& f)
{
    for (int bottom = o.bottom; bottom <= last_bottom(o); ++bottom)
        for (int t = o.top; t <= last_top(o); ++t)
            for (int k = o.right_low; k <= o.right_high; ++k)
                for (int m = o.left_low; m <= o.left_high; ++m)
                    if (!f(crop_indices{m, k, t, bottom}))
                        return false;
    return true;
}

// The target's rectangle for a crop at, in the target picture's pixels: the
// crop's scaled on each axis (its size rounded as the options say, its place
// rounded down), its axes exchanged where asked; the crop itself by default.
inline crop target_crop(const plv_options& o, const crop& at)
{
    const long long nx = o.scale_x_num ? o.scale_x_num : 1, dx = o.scale_x_den ? o.scale_x_den : 1;
    const long long ny = o.scale_y_num ? o.scale_y_num : 1, dy = o.scale_y_den ? o.scale_y_den : 1;
    const long long up = o.scale_round_up == 1;
    auto size = [&](long long v, long long n, long long d) { return (v * n + up * (d - 1)) / d; };
    const crop t{at.x * nx / dx, int(at.y * ny / dy), int(size(at.w, nx, dx)),
                 int(size(at.h, ny, dy))};
    return o.swap_axes == 1 ? crop{t.y, int(t.x), t.h, t.w} : t;
}

// What the routine may read past a source row's end and write past a
// target row's, by the options.
inline allowance read_allowance(const plv_options& o)
{
    return {o.overread_bytes, o.overread_multiple, false};
}
inline allowance write_allowance(const plv_options& o)
{
    return {o.overwrite_bytes, o.overwrite_multiple, true};
}

// Whether every target has its crop's size.
inline bool target_of_crop_size(const plv_options& o)
{
    auto one = [](int n, int d) { return (n ? n : 1) == (d ? d : 1); };
    return one(o.scale_x_num, o.scale_x_den) && one(o.scale_y_num, o.scale_y_den) &&
           o.swap_axes != 1;
}

// Where a call lies: its layout, its target's alignment (-1: as the layout
// puts it, at the source's), and whether pixels smaller than a byte start at
// their source's bit where the layout is placed by x.
struct run_place {
    int layout;
    int target_at;
    bool at_source_bit;
};

// A routine a run checks, and its set's name: the check's own, or a
// variant's.
struct named_routine {
    std::string name;
    plv_routine* routine;
};

// The crops of one layout whose calls the routine's requirements left out,
// and why.
struct left_out_calls {
    int layout;
    std::string why;
    long long crops;
};

// The last timing: its figures, the strings they point to, and the view
// plv_check_speed hands out; a timing is there once it has its variants'
// summaries.
struct speed_run {
    std::vector<plv_timing> timings;
    std::vector<plv_speed_variant> variants;
    std::deque<std::string> strings;  // names and words, where no pointer moves
    std::string clock, left_out;
    plv_speed view{};
};

struct plv_check {
    plv_options options{};
    std::string name;
    std::string problem;          // why the options or the picture are refused
    std::string error;            // the last run's trouble
    bool ran = false;             // a run was made: its result, or its trouble, is reported
    bool free_after_run = false;  // plv_check_free was called from inside its run
    int width = 0, height = 0;    // in pixels
    int bits = 8;                 // a packed source's bits per pixel; else its first plane's
    format_spec source_format, target_format;  // their planes
    stored_plane planes[PLV_MAX_PLANES];       // the source's
    std::vector<std::uint8_t> palette;         // 768 bytes, or none
    std::vector<std::uint8_t> target_palette;  // the options' target_palette: 768 bytes, or none
    plv_result* result = nullptr;
    // A run's working memory, kept here so that a run left by a jump out of
    // a routine loses nothing: the buffers, the reference's output of the
    // crop, the crops' outcomes.
    buffers crop_buffers, reference_buffers;
    buffers rows_buffers;        // the rows layout's, with a guard page after every row
    std::size_t rows_pitch = 0;  // its rows' pitch: their pages and the guard page
    std::vector<std::uint8_t> expected[PLV_MAX_PLANES];  // a target plane each
    std::vector<outcome> outcomes;
    std::vector<named_routine> routines;   // the run's, until the next one
    std::vector<left_out_calls> left_out;  // the calls its requirements left out
    std::vector<run_place> places;         // every call of a crop
    std::vector<int> found;                // and what each came to: a bit, 1 << result, each
    std::vector<std::uint8_t> line;        // a target row read to bit 0
    speed_run speed;
};

// A crop's name: PREFIX_m_k, or PREFIX_m_k_t_b where the run has a range of
// rows.
inline std::string crop_name(const std::string& prefix, const crop_indices& i, bool with_rows)
{
    std::string name = prefix + "_" + std::to_string(i.m) + "_" + std::to_string(i.k);
    if (with_rows)
        name += "_" + std::to_string(i.t) + "_" + std::to_string(i.b);
    return name;
}

// The crop of indices i: where the formats subsample, m and t count chroma
// samples.
inline crop crop_of(const plv_check& c, const crop_indices& i)
{
    const int across = crop_step_across(c.source_format, c.target_format);
    const int down = crop_step_down(c.source_format, c.target_format);
    const long long x = 1LL * i.m * across;
    const int y = i.t * down;
    return {x, y, int(c.width - x - i.k), c.height - y - i.b};
}
