#include "default_picture.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "packed_bits.h"
#include "sample/sample_picture.h"

namespace {

// One component of the picture, a sample of the sample's kind at its own
// size, each of Y, U and V a third of the values apart: Y, U and V differ at
// every place where their sizes agree.
struct component {
    sample_plan plan;
    int offset;
    std::vector<std::uint8_t> row;
    int at_row = -1;
    int value(int x, int y)
    {
        if (y != at_row) {
            row.resize(std::size_t(plan.width));
            sample_row(plan, y, row.data());
            at_row = y;
        }
        return (row[std::size_t(x)] + offset) & 255;
    }
};

}  // namespace

void make_default_plane(plv_check& c, int i)
{
    stored_plane& p = c.planes[i];
    const format_spec& f = c.source_format;
    if (f.format == PLV_PICTURE_PACKED) {
        const sample_plan sample = plan_sample(c.width, c.height);
        for (int y = 0; y < c.height; ++y) {
            std::uint8_t* row = p.pixels.data() + std::size_t(y) * p.row_bytes;
            sample_row_at(sample, y, c.bits, row);
            // The default picture packed in the run's order.
            if (c.bits < 8 && c.options.lsb_first == 1)
                flip_pixel_order(row, p.row_bytes, c.bits);
        }
        return;
    }
    const plane_spec& s = f.plane[i];
    // The chroma's size: a plane's own, or a packed 4:2:2 group's half.
    const int cw = (c.width + s.across - 1) / s.across, ch = (c.height + s.down - 1) / s.down;
    component y_of{plan_sample(2 * ((c.width + 1) / 2), c.height), 0, {}};
    component u_of{plan_sample(cw, ch), 85, {}}, v_of{plan_sample(cw, ch), 170, {}};
    const bool wide = s.sample_bits == 16;
    const bool high = f.format == PLV_PICTURE_P010;  // the value in the top 10 bits
    auto put = [&](std::uint8_t* at, int value8, int x, int y) {
        if (!wide) {
            *at = std::uint8_t(value8);
            return;
        }
        const unsigned ten = unsigned(value8) << 2 | unsigned((x + y) & 3);
        const unsigned v = high ? ten << 6 : ten;
        at[0] = std::uint8_t(v);
        at[1] = std::uint8_t(v >> 8);
    };
    const int bytes = s.sample_bits / 8;
    for (int y = 0; y < p.height; ++y) {
        std::uint8_t* row = p.pixels.data() + std::size_t(y) * p.row_bytes;
        for (int x = 0; x < p.width; ++x) {
            std::uint8_t* unit = row + std::size_t(x) * std::size_t(s.unit_bits / 8);
            const std::string_view name = s.name;
            if (name == "YUY2" || name == "UYVY") {
                const int yy[2] = {y_of.value(2 * x, y), y_of.value(2 * x + 1, y)};
                const int u = u_of.value(x, y), v = v_of.value(x, y);
                const int yuy2[4] = {yy[0], u, yy[1], v}, uyvy[4] = {u, yy[0], v, yy[1]};
                for (int k = 0; k < 4; ++k)
                    unit[k] = std::uint8_t(name == "YUY2" ? yuy2[k] : uyvy[k]);
                continue;
            }
            // Y, U, V, or a pair of two of them, in the name's order.
            for (std::size_t k = 0; k < name.size(); ++k) {
                component& from = name[k] == 'Y' ? y_of : name[k] == 'U' ? u_of : v_of;
                put(unit + k * std::size_t(bytes), from.value(x, y), x, y);
            }
        }
    }
}
