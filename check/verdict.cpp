#include "verdict.h"

#include "fault_findings.h"
#include "layout_geometry.h"
#include "system/checked_call.h"

int worst_of(int found)
{
    for (const int result : severity)
        if (has(found, result))
            return result;
    return PLV_OUTCOME_SAME;
}

void decide_crop(const plv_check& c, const std::vector<int>& found,
                 const std::vector<run_place>& places, outcome& out)
{
    plv_record& r = out.record;
    bool rule_differs = false;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const int f = found[i];
        // Differences of a layout at the block's end, whose address follows
        // the crop's size, not x, are left out of the rule.
        rule_differs = rule_differs || has(f, PLV_OUTCOME_FAULT) || has(f, PLV_OUTCOME_OVERRUN) ||
                       (placed_by_x(places[i].layout) && f);
    }
    r.result = worst_of(r.findings);
    std::size_t worst = 0;  // the first call that came to the record's result
    for (std::size_t i = 0; i < found.size(); ++i)
        if (r.result != PLV_OUTCOME_SAME && worst_of(found[i]) == r.result) {
            worst = i;
            break;
        }
    r.layout = places[worst].layout;
    // What the record's call had where another call came to another result:
    // its target's alignment, against another alignment of its layout; its
    // crop at a bit offset, against a layout that starts it at bit 0.
    const run_place& w = places[worst];
    auto another_result = [&](auto&& where) {
        for (std::size_t i = 0; i < found.size(); ++i)
            if (where(places[i]) && worst_of(found[i]) != r.result)
                return true;
        return false;
    };
    std::string had;
    out.detail.target_alignments = c.options.target_alignments;
    if (w.target_at >= 0 &&
        another_result([&](const run_place& p) { return p.layout == w.layout; })) {
        out.detail.target_alignment = w.target_at;
        had += ", the target at " + std::to_string(w.target_at) + " modulo " +
               std::to_string(c.options.target_alignments);
    }
    const int bit = first_bit_of(w.at_source_bit, w.layout, c.bits, r.m);
    if (bit && another_result([](const run_place& p) { return !placed_by_x(p.layout); })) {
        out.detail.bit_offset = bit;
        had += ", the source's first pixel at bit " + std::to_string(bit);
    }
    // An in-process record's actual side is the layout the routine ran in.
    out.actual = "(" + std::string(layout_name(w.layout)) + " layout" + had + ")";
    out.rule_differs = rule_differs;
}

namespace {

// The pictures' formats: "8 bits a pixel to 8", "I420 to 32 bits a pixel",
// "NV12 to I420".
std::string pictures_words(const plv_check& c)
{
    const int from = c.source_format.format, to = c.target_format.format;
    const int tbits = c.options.target_bits_per_pixel;
    if (from == PLV_PICTURE_PACKED && to == PLV_PICTURE_PACKED)
        return std::to_string(c.bits) + (c.bits == 1 ? " bit" : " bits") + " a pixel to " +
               std::to_string(tbits);
    auto words = [](int format, int bits) {
        return format == PLV_PICTURE_PACKED
                   ? std::to_string(bits) + (bits == 1 ? " bit" : " bits") + " a pixel"
                   : std::string(format_name(format));
    };
    return words(from, c.bits) + " to " + words(to, tbits);
}

// An allowance past a row's end, in words: "; writes allowed past each
// target row's end: 16 bytes, or as far as a multiple of 16 pixels".
std::string allowance_words(const char* what, int bytes, int multiple, int format)
{
    if (!bytes && multiple < 2)
        return "";
    std::string reach = bytes ? std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes") : "";
    if (multiple > 1)
        reach += (reach.empty() ? "as far as a multiple of " : ", or as far as a multiple of ") +
                 std::to_string(multiple) +
                 (format == PLV_PICTURE_PACKED ? " pixels" : " of each plane's units");
    return std::string("; ") + what + ": " + reach;
}

}  // namespace

std::string checked_words(const plv_check& c)
{
    const plv_options& o = c.options;
    const int crops = (o.left_high - o.left_low + 1) * (o.right_high - o.right_low + 1) *
                      (last_top(o) - o.top + 1) * (last_bottom(o) - o.bottom + 1);
    auto range = [](int a, int b) {
        return a == b ? std::to_string(a) : std::to_string(a) + "-" + std::to_string(b);
    };
    std::vector<std::string> names;
    for (const int layout : check_layouts)
        if (o.layouts & layout)
            names.push_back(layout_name(layout));
    std::string layouts;
    for (std::size_t i = 0; i < names.size(); ++i)
        layouts += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    // The rows: one range, or the ranges of the rows dropped above and below
    // (t counting chroma rows where a format is 4:2:0).
    const int down = crop_step_down(c.source_format, c.target_format);
    const std::string rows =
        rows_in_ranges(o)
            ? ", t " + range(o.top, last_top(o)) + ", b " + range(o.bottom, last_bottom(o))
            : ", rows " + range(o.top * down, c.height - 1 - o.bottom);
    std::string words = std::to_string(crops) + (crops == 1 ? " crop" : " crops") + " (m " +
                        range(o.left_low, o.left_high) + ", k " + range(o.right_low, o.right_high) +
                        rows + "), " + pictures_words(c) + ", in the " + layouts +
                        (names.size() == 1 ? " layout" : " layouts");
    // A target of its own size: "the target scaled 1:2 (rounded down)".
    if (!target_of_crop_size(o)) {
        auto ratio = [](int n, int d) {
            return std::to_string(n ? n : 1) + ":" + std::to_string(d ? d : 1);
        };
        const std::string across = ratio(o.scale_x_num, o.scale_x_den),
                          down = ratio(o.scale_y_num, o.scale_y_den);
        const bool scaled = across != "1:1" || down != "1:1";
        if (scaled)
            words += ", the target scaled " +
                     (across == down ? across : across + " across and " + down + " down") +
                     (o.scale_round_up == 1 ? " (rounded up)" : " (rounded down)");
        if (o.swap_axes == 1)
            words += scaled ? " and its axes exchanged" : ", the target's axes exchanged";
    }
    words += o.target_alignments > 1
                 ? ", the target at each of " + std::to_string(o.target_alignments) + " alignments"
                 : ", the target at its source's alignment";
    words += allowance_words("writes allowed past each target row's end", o.overwrite_bytes,
                             o.overwrite_multiple, c.target_format.format);
    words += allowance_words("reads allowed past each source row's end, the last's included",
                             o.overread_bytes, o.overread_multiple, c.source_format.format);
    if (!convention_checked())
        words += "; the calling convention not checked on this processor";
    else if (o.convention == PLV_CONVENTION_ALL)
        words += "; each call held to the calling convention";
    else if (o.convention) {
        static const char* const classes[] = {"the general registers",
                                              "xmm6-xmm15",
                                              "the stack pointer",
                                              "the direction flag",
                                              "the x87 stack",
                                              "the x87 control word",
                                              "MXCSR",
                                              "the upper vectors"};
        std::string but;
        for (int i = 0; i < 8; ++i)
            if (!(o.convention & (1 << i)))
                but += std::string(but.empty() ? "" : ", ") + classes[i];
        words += "; each call held to the calling convention, but for " + but;
    } else
        words += "; the calling convention not checked (left out)";
    if (o.time_limit)
        words += "; each call within " + limit_words(o.time_limit);
    if (!o.guard_pages)
        words += "; without guard pages";
    return words;
}
