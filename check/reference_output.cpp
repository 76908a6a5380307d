/*
 * Produces the rows that a crop's results are compared with, stored plane by plane without padding
 * between rows. Without a reference they are copied straight from the stored source. With one, the
 * reference runs in buffers of its own, its outcome and the memory around its crop are checked,
 * and only then are its rows gathered. Trouble therefore returns before the expected planes are
 * changed.
 */
#include "reference_output.h"

#include <cstring>
#include <string>
#include <vector>

#include "packed_bits.h"
#include "poison.h"
#include "run_state.h"
#include "watched_call.h"

failure reference_output(plv_check& c, plv_routine* reference, void* context, const crop& at)
{
    const int planes = c.target_format.planes;
    // Source plane i is stored as target plane i, so this path needs both formats to have the same
    // planes.
    if (!reference) {  // a plain copy: the source's planes are the target's
        for (int i = 0; i < planes; ++i) {
            const stored_plane& from = c.planes[i];
            const crop area = plane_crop(c.source_format.plane[i], at);
            const std::size_t rb = bytes_of(area.w, from.bits);
            std::vector<std::uint8_t>& out = c.expected[i];
            // copy_bits leaves the bits beside the copied ones alone, so this zero fill is what
            // clears the unused bits of each last byte.
            out.assign(rb * std::size_t(area.h), 0);
            for (int r = 0; r < area.h; ++r)
                copy_bits(from.pixels.data() + std::size_t(area.y + r) * from.row_bytes,
                          std::size_t(area.x) * from.bits, out.data() + std::size_t(r) * rb, 0,
                          std::size_t(area.w) * from.bits, c.options.lsb_first);
        }
        return "";
    }
    buffers& b = c.reference_buffers;
    // The reference is given its crops at a byte's first bit: its output
    // stands for every layout's.
    const laid_crop laid = call_laid_out(c, reference, context, b, {PLV_LAYOUT_ALIGNED, -1, false},
                                         aligned_poison, aligned_poison, at, false, 0, 0);
    const std::string on_crop = " on the crop " + std::to_string(at.x) + "," +
                                std::to_string(at.y) + " (" + std::to_string(at.w) + "x" +
                                std::to_string(at.h) + ")";
    // What the reference does of its own is trouble: it is the caller's code.
    if (!laid.thrown.empty())
        return "the reference routine " + laid.thrown + on_crop;
    if (laid.fault.kind == call_failed)
        return "the reference routine failed" + on_crop + ": " + fail_reason;
    // Relies on the order of the kinds: whatever ranks above call_returned counts as touching
    // memory outside. A throw and a reported failure have returned by now, so they keep their own
    // words.
    bool outside = laid.fault.kind > call_returned;
    for (int i = 0; i < laid.source_planes; ++i)
        outside = outside || b.source[i].touched ||
                  !source_as_laid(c.planes[i], b.source[i], laid.source[i], laid.source_area[i],
                                  c.options.lsb_first);
    // find_overrun needs a record to write its rows and bytes into; only its yes or no matters
    // here, so the record is dropped.
    outcome scratch;
    for (int i = 0; i < planes; ++i)
        outside = outside || b.target[i].touched ||
                  find_overrun(b.target[i], laid.target[i], laid.target_area[i].h, scratch.record);
    if (outside)
        return "the reference routine touched memory outside the crop" + on_crop;
    for (int i = 0; i < planes; ++i) {
        const crop& area = laid.target_area[i];
        const int bits = c.target_format.plane[i].unit_bits;
        const std::size_t rb = bytes_of(area.w, bits);
        std::vector<std::uint8_t>& out = c.expected[i];
        out.assign(rb * std::size_t(area.h), 0);
        const std::uint8_t* written = b.target[i].base + laid.target[i].lead;
        for (int r = 0; r < area.h; ++r)
            std::memcpy(out.data() + std::size_t(r) * rb,
                        written + std::size_t(r) * laid.target[i].stride, rb);
        // The rows were copied as whole bytes, so a last byte may hold bits that are not pixels.
        // Three pixels of 1 bit leave 3, and the mask is 0xE0 most significant first or 0x07 least
        // significant first. A remainder of 0 must be skipped: its mask is 0 and would erase a
        // full byte of pixels.
        const int last_bits = int(std::size_t(area.w) * bits % 8);
        if (last_bits)
            for (int r = 0; r < area.h; ++r)
                out[std::size_t(r) * rb + rb - 1] &=
                    first_bits_mask(last_bits, c.options.lsb_first);
    }
    return "";
}
