#include "test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "sample/sample_picture.h"

namespace fs = std::filesystem;

scratch_dir::scratch_dir() : path(make_temp_dir()) {}

scratch_dir::~scratch_dir()
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

bytes read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const bytes& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> list_dir(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string hex(const bytes& b)
{
    std::string s;
    char cell[4];
    for (std::uint8_t c : b) {
        std::snprintf(cell, sizeof cell, "%02X ", c);
        s += cell;
    }
    if (!s.empty())
        s.pop_back();
    return s;
}

bytes from_string(const std::string& s) { return bytes(s.begin(), s.end()); }

bytes expected_pmt(const bytes& palette, const std::function<std::uint8_t(int, int)>& pixel, int x,
                   int y, int width, int height)
{
    auto lo = [](int v) { return std::uint8_t(v & 0xFF); };
    auto hi = [](int v) { return std::uint8_t((v >> 8) & 0xFF); };
    bytes file = {'P',   'm',   8,     0,     lo(width), hi(width), lo(height), hi(height),
                  lo(x), hi(x), lo(y), hi(y), 0,         0,         0,          0,
                  1,     0,     1,     0,     0,         0,         0,          0};
    file.resize(64, 0);
    file.insert(file.end(), palette.begin(), palette.end());
    for (int r = y; r < y + height; ++r)
        for (int c = x; c < x + width; ++c)
            file.push_back(pixel(r, c));
    return file;
}

bytes make_djp(const bytes& palette, const std::function<std::uint8_t(int, int)>& pixel, int width,
               int height)
{
    bytes file = {'D',
                  'J',
                  'P',
                  0,
                  0,
                  0,
                  std::uint8_t(width & 0xFF),
                  std::uint8_t(width >> 8 & 0xFF),
                  std::uint8_t(height & 0xFF),
                  std::uint8_t(height >> 8 & 0xFF),
                  0,
                  0};
    bytes full = palette;
    full.resize(768, 0);
    file.insert(file.end(), full.begin(), full.end());
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            file.push_back(pixel(r, c));
    return file;
}

bytes sample_palette()
{
    bytes p(768);
    for (int i = 0; i < 768; ++i)
        p[std::size_t(i)] = sample_palette_byte(i);
    return p;
}

std::uint8_t sample_pixel(int row, int col)
{
    static const bytes sample = sample_djp();
    return sample[780 + std::size_t(row) * 640 + std::size_t(col)];
}

bytes inverted_sample_djp()
{
    bytes file = sample_djp();
    for (std::size_t i = 780; i < file.size(); ++i)
        file[i] = std::uint8_t(~file[i]);
    return file;
}

bytes sample_crop(int m, int k, bool inverted)
{
    auto pixel = [inverted](int row, int col) {
        return std::uint8_t(inverted ? ~sample_pixel(row, col) : sample_pixel(row, col));
    };
    return expected_pmt(sample_palette(), pixel, m, 5, 640 - k - m, 393);
}

std::string crop_name(int m, int k)
{
    return "tst_" + std::to_string(m) + "_" + std::to_string(k) + ".pmt";
}

const std::vector<scheduled_crop>& schedule()
{
    static const std::vector<scheduled_crop> crops = [] {
        std::vector<scheduled_crop> list;
        for (int k = 0; k < 8; ++k)
            for (int m = 0; m < 8; ++m)
                list.push_back({m, k, crop_name(m, k)});
        return list;
    }();
    return crops;
}

std::vector<std::string> schedule_names()
{
    std::vector<std::string> names;
    for (const scheduled_crop& c : schedule())
        names.push_back(c.name);
    return names;
}
