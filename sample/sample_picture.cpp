#include "sample_picture.h"

#include <algorithm>
#include <array>

#include "base/picture_formats.h"

namespace {

constexpr int texture_values = 64;  // column[] is 0 to 63
constexpr int parity_band = 32;     // even values at the left, odd at the right
constexpr int full_check_width = 4096;
// Seeds tried before the last is taken as it is: a bound on time only; over
// the widths 256 to 2048 no width needed more than 3.
constexpr std::uint64_t most_seeds = 1000;
constexpr int edge_check_columns = 1024;  // past full_check_width, the overlaps checked

std::uint64_t mix(std::uint64_t z)
{
    z += 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// The texture for one seed. A run of 0 to 5 (and 5 to 0) near each edge gives
// the edge bands three neighbouring values of each parity, which a row step of
// 3 needs to reach every index in few rows.
std::vector<std::uint8_t> make_columns(int width, std::uint64_t seed)
{
    const int band = width >= 256 ? parity_band : width / 8;
    std::vector<std::uint8_t> column(static_cast<std::size_t>(width));
    std::vector<bool> fixed(static_cast<std::size_t>(width), false);
    for (int x = 0; x < width; ++x) {
        int t = int(mix(seed * 0x100000001B3u + std::uint64_t(x)) % texture_values);
        if (x < band)
            t &= ~1;
        else if (x >= width - band)
            t |= 1;
        column[std::size_t(x)] = std::uint8_t(t);
    }
    if (width >= 256)
        for (int j = 0; j < 6; ++j) {
            const std::size_t left = std::size_t(band + j);
            const std::size_t right = std::size_t(width - band - 6 + j);
            column[left] = std::uint8_t(j);
            column[right] = std::uint8_t(5 - j);
            fixed[left] = fixed[right] = true;
        }
    // No value beside its equal: a step of 2 keeps the parity, and two
    // neighbours rule out at most two values.
    for (int x = 0; x < width; ++x) {
        if (fixed[std::size_t(x)])
            continue;
        auto clashes = [&](int t) {
            return (x > 0 && column[std::size_t(x - 1)] == t) ||
                   (x + 1 < width && column[std::size_t(x + 1)] == t);
        };
        int t = column[std::size_t(x)];
        while (clashes(t))
            t = (t + 2) % texture_values;
        column[std::size_t(x)] = std::uint8_t(t);
    }
    return column;
}

// Whether, for each column displacement, at most a tenth of the pairs differ by
// one even amount (the amounts that rows apart add); odd ones never meet.
bool spread_enough(const std::vector<std::uint8_t>& column)
{
    const int width = int(column.size());
    const int first = width <= full_check_width ? 1 : width - edge_check_columns;
    std::array<int, 2 * texture_values> count{};
    for (int dx = first; dx < width; ++dx) {
        const int pairs = width - dx;
        count.fill(0);
        for (int x = 0; x < pairs; ++x) {
            const int d = column[std::size_t(x + dx)] - column[std::size_t(x)];
            if (d % 2 == 0 && 10 * ++count[std::size_t(d + texture_values)] > pairs)
                return false;
        }
    }
    return true;
}

std::vector<std::uint8_t> djp_file(int width, int height, std::uint8_t (*palette_byte)(int))
{
    // "DJP", three zeros that the reader skips, then width, height and a zero word.
    std::vector<std::uint8_t> file(djp_pixels_at);
    file[0] = 'D';
    file[1] = 'J';
    file[2] = 'P';
    put_le16(file.data() + djp_width_at, unsigned(width));
    put_le16(file.data() + djp_height_at, unsigned(height));
    for (int i = 0; i < palette_bytes; ++i)
        file[std::size_t(djp_palette_at + i)] = palette_byte(i);
    file.resize(file.size() + std::size_t(width) * std::size_t(height));
    return file;
}

}  // namespace

sample_plan plan_sample(int width, int height)
{
    sample_plan plan;
    plan.width = width;
    plan.height = height;
    const int cropped_rows = height > crop_top + crop_bottom ? height - crop_top - crop_bottom : 0;
    plan.row_step = cropped_rows >= 128 ? 1 : 3;
    for (std::uint64_t seed = 0;; ++seed) {
        plan.column = make_columns(width, seed);
        if (width < 256 || seed + 1 == most_seeds || spread_enough(plan.column))
            return plan;
    }
}

void sample_row(const sample_plan& plan, int y, std::uint8_t* out)
{
    const unsigned offset = unsigned(2 * plan.row_step) * unsigned(y);
    for (int x = 0; x < plan.width; ++x)
        out[x] = std::uint8_t(plan.column[std::size_t(x)] + offset);
}

void sample_row_at(const sample_plan& plan, int y, int bits, std::uint8_t* out)
{
    if (bits == 8) {
        sample_row(plan, y, out);
        return;
    }
    if (bits < 8) {
        std::fill(out, out + (std::size_t(plan.width) * bits + 7) / 8, std::uint8_t(0));
        for (int x = 0; x < plan.width; ++x) {
            const std::uint64_t h = mix((std::uint64_t(std::uint32_t(y)) << 32) | std::uint32_t(x));
            const unsigned v = unsigned(h >> (64 - bits));
            const std::size_t at = std::size_t(x) * bits;
            out[at / 8] |= std::uint8_t(v << (8 - bits - int(at % 8)));
        }
        return;
    }
    const unsigned offset = unsigned(2 * plan.row_step) * unsigned(y);
    const int bytes = bits / 8;
    for (int x = 0; x < plan.width; ++x) {
        const unsigned s = std::uint8_t(plan.column[std::size_t(x)] + offset);
        for (int k = 0; k < bytes; ++k)
            out[std::size_t(x) * bytes + k] = std::uint8_t(s * unsigned(2 * k + 1) + 53u * k);
    }
}

std::uint8_t sample_palette_byte(int i)
{
    // A wheel of six ramps between a low and a high level.
    const int low = 40, high = 230;
    const int at = (i / 3) * 6, ramp = at % 256, up = low + (high - low) * ramp / 255,
              down = high + low - up;
    static const char wheel[6][4] = {"hul", "dhl", "lhu", "ldh", "ulh", "hld"};
    switch (wheel[at / 256][i % 3]) {
    case 'h':
        return std::uint8_t(high);
    case 'l':
        return std::uint8_t(low);
    case 'u':
        return std::uint8_t(up);
    default:
        return std::uint8_t(down);
    }
}

std::vector<std::uint8_t> sample_djp_of(int width, int height)
{
    std::vector<std::uint8_t> file = djp_file(width, height, sample_palette_byte);
    const sample_plan plan = plan_sample(width, height);
    for (int y = 0; y < height; ++y)
        sample_row(plan, y, file.data() + djp_pixels_at + std::size_t(y) * std::size_t(width));
    return file;
}

std::vector<std::uint8_t> sample_djp() { return sample_djp_of(picture_width, picture_height); }

std::uint8_t banded_pixel_of(int width, int height, int row, int col)
{
    return std::uint8_t((row * 8 / height) << 5 | (col * 4 / width) << 3 | (col % 8));
}

std::uint8_t banded_pixel(int row, int col)
{
    return banded_pixel_of(picture_width, picture_height, row, col);
}

std::uint8_t banded_palette_byte(int i)
{
    const int value = i / 3;
    switch (i % 3) {
    case 0:
        return std::uint8_t((value >> 5) * 36);
    case 1:
        return std::uint8_t(((value >> 3) & 3) * 85);
    default:
        return std::uint8_t((value & 7) * 36);
    }
}

std::vector<std::uint8_t> banded_djp_of(int width, int height)
{
    std::vector<std::uint8_t> file = djp_file(width, height, banded_palette_byte);
    std::uint8_t* pixel = file.data() + djp_pixels_at;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            *pixel++ = banded_pixel_of(width, height, row, col);
    return file;
}

std::vector<std::uint8_t> banded_djp() { return banded_djp_of(picture_width, picture_height); }
