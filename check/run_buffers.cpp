#include "run_buffers.h"

#include <algorithm>

#include "layout_geometry.h"
#include "system/guard_pages.h"
#include "validation.h"

bool allocate_buffers(plv_check& c, bool with_reference)
{
    const plv_options& o = c.options;
    // The largest crop, and its target: each side's largest rows.
    const crop largest = crop_of(c, {o.left_low, o.right_low, o.top, o.bottom});
    const crop largest_target = target_crop(o, largest);
    // The widest stride of the layouts asked for: the odd one's may be one
    // byte past the padded row, and a row at a bit offset one byte longer.
    const std::size_t odd = (o.layouts & PLV_LAYOUT_ODD) ? 1 : 0;
    auto block_of = [&](const plane_spec& s, const crop& side) {
        const crop area = plane_crop(s, side);
        const std::size_t bit_offset = s.unit_bits < 8 ? 1 : 0;
        const std::size_t stride = std::size_t(
            round_up(bytes_of(area.w, s.unit_bits) + bit_offset + std::size_t(o.padding) + odd,
                     address_period));
        return address_period + stride * std::size_t(area.h);
    };
    const bool guarded = o.guard_pages == 1;
    // A row's pages and a guard page after them, a row at a time, at one
    // pitch for every plane; the last row's guard page is the block's own.
    const std::size_t page = page_size();
    // The widest row (the rows layout's start at bit 0) and its allowance.
    std::size_t widest = 0;
    auto widest_of = [&](const format_spec& f, const crop& side) {
        for (int i = 0; i < f.planes; ++i) {
            const plane_spec& s = f.plane[i];
            widest = std::max(widest, bytes_of(plane_crop(s, side).w, s.unit_bits));
        }
    };
    widest_of(c.source_format, largest);
    widest_of(c.target_format, largest_target);
    widest += most_allowed(o, c);
    c.rows_pitch = (widest + page - 1) / page * page + page;
    auto allocate_side = [&](const format_spec& f, const crop& side, guarded_block* crop_blocks,
                             guarded_block* rows_blocks, guarded_block* reference_blocks) {
        for (int i = 0; i < f.planes; ++i) {
            const std::size_t block = block_of(f.plane[i], side);
            if (!allocate_guarded(block, guarded, crop_blocks[i]) ||
                (with_reference && !allocate_guarded(block, guarded, reference_blocks[i])))
                return false;
            if (o.layouts & PLV_LAYOUT_ROWS) {
                const int h = plane_crop(f.plane[i], side).h;
                const std::size_t rows_block = c.rows_pitch * std::size_t(h) - page;
                if (!allocate_guarded(rows_block, guarded, rows_blocks[i]) ||
                    (guarded && !guard_rows(rows_blocks[i], c.rows_pitch)))
                    return false;
            }
        }
        return true;
    };
    return allocate_side(c.source_format, largest, c.crop_buffers.source, c.rows_buffers.source,
                         c.reference_buffers.source) &&
           allocate_side(c.target_format, largest_target, c.crop_buffers.target,
                         c.rows_buffers.target, c.reference_buffers.target);
}
