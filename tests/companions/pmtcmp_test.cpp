// pmtcmp run as a process: pairs of every kind with the status and the report
// it gives, folders of crops with their table, the difference picture decoded,
// and hostile or unreadable inputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "png_support.h"
#include "sample/sample_picture.h"
#include "test_support.h"

namespace {

// A small source picture in which every pixel has a value of its own.
constexpr int source_width = 16, source_height = 12;

std::uint8_t source_pixel(int row, int col) { return std::uint8_t(row * source_width + col); }

bytes source_palette()
{
    bytes p(768);
    for (int i = 0; i < 768; ++i)
        p[std::size_t(i)] = std::uint8_t(i * 7 + 3);
    return p;
}

using pixel_fn = std::function<std::uint8_t(int row, int col)>;

// source_pixel, but value at (col, row) of the source changed.
pixel_fn changed_at(std::vector<std::pair<int, int>> places)
{
    return [places](int row, int col) {
        for (const auto& [x, y] : places)
            if (x == col && y == row)
                return std::uint8_t(source_pixel(row, col) ^ 0x80);
        return source_pixel(row, col);
    };
}

// The crop used in most rows: 6 x 4 at (3, 5).
bytes crop(const pixel_fn& pixel = source_pixel, const bytes& palette = source_palette())
{
    return expected_pmt(palette, pixel, 3, 5, 6, 4);
}

bytes source_djp(const pixel_fn& pixel = source_pixel)
{
    return make_djp(source_palette(), pixel, source_width, source_height);
}

struct png_shape {
    int colour = PNG_COLOR_TYPE_PALETTE;
    int depth = 8;
    int entries = 256;  // palette entries written
    bool offset = true;
    int x = 3, y = 5, width = 6, height = 4;
};

// The crop of the shape as a PNG: by index, or as grey values (16 bits: v x 257).
bytes crop_png(const png_shape& s, const pixel_fn& pixel = source_pixel)
{
    png_plan plan;
    plan.width = s.width;
    plan.height = s.height;
    plan.colour = s.colour;
    plan.depth = s.depth;
    if (s.colour == PNG_COLOR_TYPE_PALETTE) {
        plan.palette = source_palette();
        plan.palette.resize(std::size_t(s.entries) * 3);
    }
    plan.has_offset = s.offset;
    plan.offset_x = s.x;
    plan.offset_y = s.y;
    const int depth = s.depth;
    plan.sample = [s, pixel, depth](int r, int c, int) {
        const unsigned v = pixel(r + s.y, c + s.x);
        return depth == 16 ? v * 257 : v;
    };
    return make_png(plan);
}

// A 6 x 4 PNG placed at the 32-bit limit of oFFs, so that its last column lies
// past it; its pixel at local (5, 3)
// changed when asked.
bytes far_png(bool changed)
{
    png_plan plan;
    plan.width = 6;
    plan.height = 4;
    plan.palette = source_palette();
    plan.has_offset = true;
    plan.offset_x = 2147483645;
    plan.offset_y = 5;
    plan.sample = [changed](int r, int c, int) {
        return unsigned(r * 7 + c) ^ (changed && r == 3 && c == 5 ? 0x80u : 0u);
    };
    return make_png(plan);
}

bytes palette_with(std::vector<int> entries)
{
    bytes p = source_palette();
    for (int e : entries)
        p[std::size_t(e) * 3] ^= 0xFF;
    return p;
}

run_result pmtcmp(const std::vector<std::string>& args, const std::string& cwd)
{
    return run_program(PMTCMP_BINARY, args, cwd);
}

struct pair_case {
    const char* what;
    bytes expected, actual;
    std::vector<std::string> options;
    int status;
    std::string report;  // what follows "e a: " on stdout, or "" when the same
};

void PrintTo(const pair_case& c, std::ostream* os) { *os << c.what; }

class PmtcmpPair : public testing::TestWithParam<pair_case> {};

TEST_P(PmtcmpPair, StatusAndReport)
{
    const pair_case& c = GetParam();
    scratch_dir dir;
    write_file(dir / "e", c.expected);
    write_file(dir / "a", c.actual);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"e", "a"});
    const run_result r = pmtcmp(args, dir.path);
    EXPECT_EQ(r.status, c.status) << r.err;
    // The report, then the line of its likely cause when pixels differ (the
    // causes have a table of their own).
    const std::string report = c.report.empty() ? "" : "e a: " + c.report + "\n";
    EXPECT_EQ(r.out.substr(0, report.size()), report);
    const std::string rest = r.out.substr(std::min(report.size(), r.out.size()));
    EXPECT_TRUE(rest.empty() ||
                (rest.rfind("  cause: ", 0) == 0 && rest.find('\n') == rest.size() - 1))
        << rest;
    EXPECT_EQ(r.err, "");
    // Quiet: the same status, nothing printed.
    args.insert(args.begin(), "-s");
    const run_result quiet = pmtcmp(args, dir.path);
    EXPECT_EQ(quiet.status, c.status);
    EXPECT_EQ(quiet.out + quiet.err, "");
}

// Every byte of a PMT header's fixed fields (12-63) is compared: one changed
// is a difference of its own, named, in the text and the JSON, status 1.
TEST(Pmtcmp, EveryHeaderByteIsCompared)
{
    scratch_dir dir;
    const bytes expected = crop();
    write_file(dir / "e", expected);
    for (std::size_t at = 12; at < 64; ++at) {
        bytes actual = expected;
        actual[at] ^= 7;
        write_file(dir / "a", actual);
        const run_result r = pmtcmp({"e", "a"}, dir.path);
        EXPECT_EQ(r.status, 1) << at;
        EXPECT_EQ(r.out,
                  text("e a: header byte " + std::to_string(at) + ": " +
                       std::to_string(actual[at]) + ", not " + std::to_string(expected[at]) + "\n"))
            << at;
        EXPECT_EQ(pmtcmp({"-s", "e", "a"}, dir.path).status, 1) << at;
    }
    bytes actual = expected;
    actual[40] = 9;
    actual[41] = 9;
    actual[64] ^= 1;  // and a palette entry
    write_file(dir / "a", actual);
    EXPECT_EQ(pmtcmp({"e", "a"}, dir.path).out,
              text("e a: 2 header bytes differ, first header byte 40: 9, not 0; palette entry 0 "
                   "differs: " +
                   std::to_string(actual[64]) + " " + std::to_string(actual[65]) + " " +
                   std::to_string(actual[66]) + ", not " + std::to_string(expected[64]) + " " +
                   std::to_string(expected[65]) + " " + std::to_string(expected[66]) + "\n"));
    const std::string json = pmtcmp({"--json", "e", "a"}, dir.path).out;
    EXPECT_NE(json.find("\"what\":\"palette\",\"header\":{\"bytes\":2,\"first\":40,"
                        "\"expected\":0,\"actual\":9}"),
              std::string::npos)
        << json;
    // Against a whole picture of another format: held to the format's values.
    write_file(dir / "whole.DJP", source_djp());
    actual = expected;
    actual[16] = 0;  // the first of the words that are 1
    write_file(dir / "a", actual);
    const run_result whole = pmtcmp({"whole.DJP", "a"}, dir.path);
    EXPECT_EQ(whole.status, 1);
    EXPECT_EQ(whole.out, text("whole.DJP a: header byte 16: 0, not 1\n"));
    EXPECT_EQ(pmtcmp({"whole.DJP", "e"}, dir.path).status, 0);
}

const png_shape indexed_png{}, grey_png{.colour = PNG_COLOR_TYPE_GRAY};

INSTANTIATE_TEST_SUITE_P(
    Table, PmtcmpPair,
    testing::Values(
        pair_case{"PMT, the same", crop(), crop(), {}, 0, ""},
        pair_case{"PMT, left edge",
                  crop(),
                  crop(changed_at({{3, 6}})),
                  {},
                  1,
                  "1 pixel differs, at (3, 6): 227, not 99"},
        pair_case{"PMT, right edge",
                  crop(),
                  crop(changed_at({{8, 6}})),
                  {},
                  1,
                  "1 pixel differs, at (8, 6): 232, not 104"},
        pair_case{"PMT, top and bottom rows",
                  crop(),
                  crop(changed_at({{5, 5}, {4, 8}})),
                  {},
                  1,
                  "2 pixels differ, first at (5, 5): 213, not 85, all in columns 4-5, rows 5-8"},
        pair_case{"PMT, every corner",
                  crop(),
                  crop(changed_at({{3, 5}, {8, 5}, {3, 8}, {8, 8}})),
                  {},
                  1,
                  "4 pixels differ, first at (3, 5): 211, not 83, all in columns 3-8, rows 5-8"},
        pair_case{"PMT and PNG with oFFs", crop(), crop_png(indexed_png), {}, 0, ""},
        pair_case{"PMT and PNG without oFFs, at the PMT's origin",
                  crop(),
                  crop_png({.offset = false}, changed_at({{8, 8}})),
                  {},
                  1,
                  "1 pixel differs, at (8, 8): 8, not 136"},
        pair_case{"PNG without oFFs and PMT", crop_png({.offset = false}), crop(), {}, 0, ""},
        pair_case{"PNG with another origin",
                  crop(),
                  crop_png({.x = 4}),
                  {},
                  1,
                  "geometry differs: origin (4, 5), not (3, 5)"},
        pair_case{"grey PNG: no palette to compare",
                  crop(source_pixel, palette_with({1})),
                  crop_png(grey_png),
                  {},
                  0,
                  ""},
        pair_case{"16-bit grey PNG",
                  crop(),
                  crop_png({.colour = PNG_COLOR_TYPE_GRAY, .depth = 16}),
                  {},
                  0,
                  ""},
        pair_case{"PNG palette of 200 entries, padded with 0",
                  crop(source_pixel,
                       [] {
                           bytes p = source_palette();
                           std::fill(p.begin() + 600, p.end(), 0);
                           return p;
                       }()),
                  crop_png({.entries = 200}),
                  {},
                  0,
                  ""},
        pair_case{"PNG palette of 200 entries against a full one",
                  crop(),
                  crop_png({.entries = 200}),
                  {},
                  1,
                  "palette: 56 entries differ, first 200: 0 0 0, not 107 114 121"},
        pair_case{"palette entries",
                  crop(),
                  crop(source_pixel, palette_with({17, 40})),
                  {},
                  1,
                  "palette: 2 entries differ, first 17: 151 111 118, not 104 111 118"},
        pair_case{"palette and pixels",
                  crop(),
                  crop(changed_at({{4, 7}}), palette_with({255})),
                  {},
                  1,
                  "palette entry 255 differs: 17 245 252, not 238 245 252; "
                  "1 pixel differs, at (4, 7): 244, not 116"},
        pair_case{"palette ignored",
                  crop(),
                  crop(source_pixel, palette_with({17})),
                  {"--ignore-palette"},
                  0,
                  ""},
        pair_case{"crop against its source", crop(), source_djp(), {}, 0, ""},
        pair_case{"source against a crop",
                  source_djp(changed_at({{7, 6}})),
                  crop(),
                  {},
                  1,
                  "1 pixel differs, at (7, 6): 103, not 231"},
        pair_case{"a source change outside the crop",
                  crop(),
                  source_djp(changed_at({{9, 5}})),
                  {},
                  0,
                  ""},
        pair_case{"crop at the source's right and bottom edges",
                  expected_pmt(source_palette(), source_pixel, 10, 8, 6, 4),
                  source_djp(),
                  {},
                  0,
                  ""},
        pair_case{"crop one column past the source's edge",
                  source_djp(),
                  expected_pmt(source_palette(), source_pixel, 11, 8, 6, 4),
                  {},
                  1,
                  "geometry differs: the crop covers columns 11-16, rows 8-11, outside the 16x12 "
                  "picture"},
        pair_case{"crop outside its source",
                  expected_pmt(source_palette(), source_pixel, 12, 5, 6, 4),
                  source_djp(),
                  {},
                  1,
                  "geometry differs: the expected crop covers columns 12-17, rows 5-8, outside the "
                  "16x12 picture"},
        pair_case{"PNGs near the 32-bit limit of oFFs",
                  far_png(false),
                  far_png(true),
                  {},
                  1,
                  "1 pixel differs, at (2147483650, 8): 154, not 26"},
        pair_case{"size",
                  crop(),
                  expected_pmt(source_palette(), source_pixel, 3, 5, 5, 4),
                  {},
                  1,
                  "geometry differs: size 5x4, not 6x4"},
        pair_case{"size and origin",
                  crop(),
                  expected_pmt(source_palette(), source_pixel, 2, 4, 6, 5),
                  {},
                  1,
                  "geometry differs: size 6x5, not 6x4, origin (2, 4), not (3, 5)"}));

// The sample's 64 crops against a folder where one differs, one is missing and
// one has two files to be compared with; the rest are PNGs or PMTs.
TEST(Pmtcmp, FolderOfCropsGivesItsTable)
{
    scratch_dir dir;
    write_file(dir / "pic.DJP", sample_djp());
    std::filesystem::create_directory(dir / "out");
    ASSERT_EQ(run_plorvane({"../pic"}, dir / "out").status, 0);
    std::filesystem::create_directory(dir / "mine");
    for (const scheduled_crop& c : schedule()) {
        if (c.m == 2 && c.k == 5) {  // missing, but there in upper case
            write_file(dir / "mine/TST_2_5.PMT", read_file(dir / ("out/" + c.name)));
            continue;
        }
        const std::string from = dir / ("out/" + c.name);
        const std::string stem = c.name.substr(0, c.name.size() - 4);
        if ((c.m + c.k) % 2) {
            ASSERT_EQ(run_program(PMT2PNG_BINARY, {from, dir / ("mine/" + stem + ".png")}, dir.path)
                          .status,
                      0);
        } else {
            bytes file = read_file(from);
            if (c.m == 6 && c.k == 0)
                file.back() ^= 1;  // the last pixel, (639, 397)
            write_file(dir / ("mine/" + c.name), file);
        }
    }
    write_file(dir / "mine/tst_3_3.png", {});  // beside tst_3_3.pmt
    const run_result r = pmtcmp({"out", "mine"}, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "pmtcmp: out/tst_3_3.pmt: more than one file to compare it with: "
                     "mine/tst_3_3.pmt and mine/tst_3_3.png\n");
    EXPECT_EQ(r.out,
              "out/tst_6_0.pmt mine/tst_6_0.pmt: 1 pixel differs, at (639, 397): 46, not 47\n"
              "  cause: tail: only the last column differs, in 1 of 393 rows, all 46\n"
              "out/tst_2_5.pmt: missing: no mine/tst_2_5.pmt, .png or .djp "
              "(mine/TST_2_5.PMT differs only in case)\n"
              "tst_m_k.pmt: left offset m across, right trim k down\n"
              "marks: . same, X differs, - missing, ! unreadable\n"
              " k\\m  0 1 2 3 4 5 6 7\n"
              "   0  . . . . . . X .\n"
              "   1  . . . . . . . .\n"
              "   2  . . . . . . . .\n"
              "   3  . . . ! . . . .\n"
              "   4  . . . . . . . .\n"
              "   5  . . - . . . . .\n"
              "   6  . . . . . . . .\n"
              "   7  . . . . . . . .\n"
              "rule: none of that form fits the 1 that differ\n"
              "causes: tail 1\n"
              "64 expected: 61 same, 1 differs, 1 missing, 1 unreadable\n");
}

// A set of another size and name, with a gap, beside a file outside any set:
// the marks land where m and k say; one differing pair makes status 1.
TEST(Pmtcmp, SetOfAnotherSize)
{
    scratch_dir dir;
    std::filesystem::create_directory(dir / "e");
    std::filesystem::create_directory(dir / "a");
    for (int k = 0; k < 2; ++k)
        for (int m = 8; m < 11; ++m) {
            if (m == 9 && k == 1)
                continue;
            const std::string name = "my_set_" + std::to_string(m) + "_" + std::to_string(k);
            const bytes file = expected_pmt(source_palette(), source_pixel, m - 8, 0,
                                            source_width - (m - 8) - k, source_height);
            write_file(dir / ("e/" + name + ".pmt"), file);
            bytes actual = file;
            if (m == 10 && k == 0)
                actual.back() ^= 1;  // the last pixel, (15, 11)
            write_file(dir / ("a/" + name + ".pmt"), actual);
        }
    write_file(dir / "e/whole.pmt", crop());
    write_file(dir / "a/whole.djp", source_djp());
    const run_result r = pmtcmp({"e", "a/"}, dir.path);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "e/my_set_10_0.pmt a/my_set_10_0.pmt: 1 pixel differs, at (15, 11): 190, "
                     "not 191\n"
                     "  cause: tail: only the last column differs, in 1 of 12 rows, all 190\n"
                     "my_set_m_k.pmt: left offset m across, right trim k down\n"
                     "marks: . same, X differs, - missing, ! unreadable\n"
                     " k\\m   8  9 10\n"
                     "   0   .  .  X\n"
                     "   1   .     .\n"
                     "rule: width % 4 == 2\n"
                     "causes: tail 1\n"
                     "6 expected: 5 same, 1 differs, 0 missing\n");
}

// With --diff-area: the compared area, the expected picture dimmed and the
// differences loud.
TEST(Pmtcmp, DifferencePicture)
{
    scratch_dir dir;
    const std::vector<std::pair<int, int>> places = {{3, 5}, {6, 7}, {8, 8}};
    write_file(dir / "e.pmt", crop());
    write_file(dir / "a.pmt", crop(changed_at(places)));
    const run_result r = pmtcmp({"--diff-area", "--diff", "d.png", "e.pmt", "a.pmt"}, dir.path);
    EXPECT_EQ(r.status, 1);
    const decoded_png png = decode_png(read_file(dir / "d.png"));
    ASSERT_EQ(png.channels, 3);
    ASSERT_EQ(png.width, 6);
    ASSERT_EQ(png.height, 4);
    EXPECT_TRUE(png.has_offset);
    EXPECT_EQ(png.offset_x, 3);
    EXPECT_EQ(png.offset_y, 5);
    const bytes palette = source_palette();
    for (int y = 5; y < 9; ++y)
        for (int x = 3; x < 9; ++x) {
            const std::size_t at = (std::size_t(y - 5) * 6 + std::size_t(x - 3)) * 3;
            const bytes got(png.values.begin() + long(at), png.values.begin() + long(at) + 3);
            bytes want = {255, 0, 255};
            if (std::find(places.begin(), places.end(), std::make_pair(x, y)) == places.end())
                for (int ch = 0; ch < 3; ++ch)
                    want[std::size_t(ch)] =
                        std::uint8_t(64 + palette[std::size_t(source_pixel(y, x)) * 3 + ch] / 4);
            EXPECT_EQ(hex(got), hex(want)) << x << ", " << y;
        }

    // With folders, one picture per differing pair, named after it.
    std::filesystem::create_directory(dir / "e");
    std::filesystem::create_directory(dir / "a");
    std::filesystem::create_directory(dir / "d");
    write_file(dir / "e/same.pmt", crop());
    write_file(dir / "a/same.pmt", crop());
    write_file(dir / "e/other.pmt", crop());
    write_file(dir / "a/other.pmt", crop(changed_at(places)));
    EXPECT_EQ(pmtcmp({"-s", "--diff=d", "--diff-area", "e", "a"}, dir.path).status, 1);
    EXPECT_EQ(list_dir(dir / "d"), std::vector<std::string>{"other.png"});
    EXPECT_TRUE(read_file(dir / "d/other.png") == read_file(dir / "d.png"));
}

// The view: a caption naming the pair and its cause, then expected, actual and
// differences side by side and labelled, cut to where they differ with a
// margin (widened to 64 for context, within the picture), and magnified by a
// whole factor; a fault of one column gets a close-up below.
TEST(Pmtcmp, DifferenceView)
{
    scratch_dir dir;
    constexpr int w = 200, h = 100;
    auto pixel = [](int r, int c) { return std::uint8_t((r * 7 + c * 3) & 0xFF); };
    auto spoiled = [&](int r, int c) { return std::uint8_t(pixel(r, c) ^ (r == 50 && c == 150)); };
    write_file(dir / "e.DJP", make_djp(source_palette(), pixel, w, h));
    write_file(dir / "a.DJP", make_djp(source_palette(), spoiled, w, h));
    EXPECT_EQ(pmtcmp({"-s", "--diff", "view.png", "e.DJP", "a.DJP"}, dir.path).status, 1);
    const decoded_png view = decode_png(read_file(dir / "view.png"));
    // The cut: 64 x 64 around (150, 50), columns 119-182 and rows 19-82; the
    // factor: 1520 / (3 x 64) = 7, so 3 panels of 448 and two gaps of 8, below
    // three lines of text, the caption, the window's and the labels (4 + 18 +
    // 4 + 18 + 4 + 18 + 4). The close-up: 48 x 24 around
    // (150, 50), columns 126-173 and rows 38-61, at 1520 / (3 x 48) = 10, below
    // a gap of 8 and its line (18 + 4).
    const int cut_x = 119, cut_y = 19, f = 7, panel = 64 * f, top = 70;
    const int close_x = 126, close_y = 38, cf = 10, close_panel = 48 * cf,
              close_top = top + panel + 8 + 22;
    ASSERT_EQ(view.channels, 3);
    ASSERT_EQ(view.width, 3 * close_panel + 2 * 8);
    ASSERT_EQ(view.height, close_top + 24 * cf);
    EXPECT_FALSE(view.has_offset) << "the view is cut and magnified: it has no place";
    const bytes palette = source_palette();
    auto at = [&](const decoded_png& png, int px, int py) {
        const std::size_t i = (std::size_t(py) * png.width + px) * 3;
        return bytes(png.values.begin() + long(i), png.values.begin() + long(i) + 3);
    };
    auto colour = [&](std::uint8_t v) {
        return bytes(palette.begin() + v * 3, palette.begin() + v * 3 + 3);
    };
    for (const auto& [sx, sy] : {std::pair{150, 50}, std::pair{119, 19}, std::pair{182, 82}})
        for (const int d : {0, f - 1}) {  // every pixel of the magnified block
            const int vx = (sx - cut_x) * f + d, vy = top + (sy - cut_y) * f + d;
            SCOPED_TRACE(testing::Message() << sx << ", " << sy << " + " << d);
            EXPECT_EQ(hex(at(view, vx, vy)), hex(colour(pixel(sy, sx))));
            EXPECT_EQ(hex(at(view, panel + 8 + vx, vy)), hex(colour(spoiled(sy, sx))));
            const bool loud = sx == 150 && sy == 50;
            EXPECT_EQ(at(view, 2 * (panel + 8) + vx, vy) == bytes({255, 0, 255}), loud);
        }
    for (const int d : {0, cf - 1}) {
        const int vx = (150 - close_x) * cf + d, vy = close_top + (50 - close_y) * cf + d;
        EXPECT_EQ(hex(at(view, vx, vy)), hex(colour(pixel(50, 150))));
        EXPECT_EQ(hex(at(view, 2 * (close_panel + 8) + vx, vy)), "FF 00 FF");
        EXPECT_NE(hex(at(view, 2 * (close_panel + 8) + vx - cf, vy)), "FF 00 FF");
    }
    EXPECT_EQ(hex(at(view, panel + 1, top)), "30 30 30") << "the gap";

    // The words are drawn as text, and only on the background: the caption's
    // first letter 'e' (its top row at 4 + 2 x 2, columns 4 + 2 to 4 + 7), the
    // window's line below it (at 26), and the first label's 'e' above the first
    // panel (at 48 + 4).
    const bytes ink = {240, 240, 240};
    EXPECT_EQ(at(view, 4 + 2, 4 + 4), ink);
    EXPECT_EQ(at(view, 4 + 0, 4 + 4), bytes({48, 48, 48}));
    bool window_line = false;
    for (int x = 4; x < 200; ++x)
        for (int y = 26; y < 44; ++y)
            window_line = window_line || at(view, x, y) == ink;
    EXPECT_TRUE(window_line);
    EXPECT_EQ(at(view, 2, 48 + 4), ink);

    // A difference all over (each row shifted by one) gets a close-up strip
    // below: 48 x 24 around the first difference, at (0, 0): 200 x 100 at 2,
    // then (1536 - 16) / (3 x 48) = 10.
    auto shifted = [&](int r, int c) { return pixel(r, c + 1); };
    write_file(dir / "shifted.DJP", make_djp(source_palette(), shifted, w, h));
    EXPECT_EQ(pmtcmp({"-s", "--diff", "shift.png", "e.DJP", "shifted.DJP"}, dir.path).status, 1);
    const decoded_png shift = decode_png(read_file(dir / "shift.png"));
    ASSERT_EQ(shift.width, 3 * 48 * 10 + 16);
    const int strip = top + 100 * 2 + 8 + 22, shift_panel = 48 * 10 + 8;
    ASSERT_EQ(shift.height, strip + 24 * 10);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(hex(at(shift, x * 10, strip)), hex(colour(pixel(0, x)))) << x;
        EXPECT_EQ(hex(at(shift, shift_panel + x * 10 + 9, strip + 9)), hex(colour(pixel(0, x + 1))))
            << x;
        EXPECT_EQ(hex(at(shift, 2 * shift_panel + x * 10, strip)), "FF 00 FF") << x;
    }

    // On standard output, the picture alone; the report goes to standard error.
    const run_result piped = pmtcmp({"--diff", "-", "e.DJP", "a.DJP"}, dir.path);
    EXPECT_EQ(piped.status, 1);
    EXPECT_TRUE(from_string(piped.out) == read_file(dir / "view.png"));
    EXPECT_EQ(piped.err.rfind("e.DJP a.DJP: 1 pixel differs, at (150, 50): ", 0), 0u) << piped.err;
}

bytes truecolour_png()
{
    png_plan plan;
    plan.width = 4;
    plan.height = 4;
    plan.colour = PNG_COLOR_TYPE_RGB;
    plan.sample = [](int r, int c, int ch) { return unsigned(r + c + ch); };
    return make_png(plan);
}

bytes huge_png()
{
    png_plan plan;
    plan.width = 1000000;
    plan.height = 1000000;
    plan.palette = source_palette();
    plan.header_only = true;
    return make_png(plan);
}

// Trouble is status 2 with the reason on stderr, whichever side it is on.
TEST(Pmtcmp, TroubleIsStatusTwo)
{
    scratch_dir dir;
    write_file(dir / "crop", crop());
    std::filesystem::create_directory(dir / "folder");
    const struct {
        const char* what;
        bytes file;
        std::string reason;
    } inputs[] = {
        {"DJP of a huge size",
         {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0},
         "DJP header gives a picture too large to show (65535x65535)"},
        {"PNG of a huge size", huge_png(),
         "the picture is 1000000x1000000, more pixels than the 67108864 taken"},
        {"truecolour PNG", truecolour_png(),
         "a truecolour picture, which has no indices to compare; write the indices instead: an "
         "indexed PNG with the crop's palette, or a grey PNG of the indices (reducing its "
         "colours, with pngquant for one, would renumber them)"},
        {"PNG cut short",
         [] {
             bytes b = crop_png(indexed_png);
             b.resize(b.size() - 20);
             return b;
         }(),
         "not a readable PNG file: file cut short"},
        {"empty", {}, "an unknown file, neither PMT nor DJP: shorter than a DJP header (0 bytes)"},
        // The missing rows of a DJP cut short are not the crop's pixels: no verdict on them.
        {"DJP cut short",
         [] {
             bytes b = source_djp();
             b.resize(b.size() - 30);
             return b;
         }(),
         "a DJP cut short by 30 bytes; what it lacks cannot be compared"},
    };
    for (const auto& c : inputs) {
        SCOPED_TRACE(c.what);
        write_file(dir / "bad", c.file);
        for (const auto& [args, name] :
             {std::pair<std::vector<std::string>, std::string>{{"bad", "crop"}, "bad"},
              {{"-s", "crop", "bad"}, "bad"}}) {
            const run_result r = pmtcmp(args, dir.path);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "pmtcmp: " + name + ": " + c.reason + "\n");
        }
    }
    // A file far past the bound (sparse, 20 GB) is said to be larger than what was read.
    write_file(dir / "big", expected_pmt(source_palette(), source_pixel, 3, 5, 6, 4));
    std::filesystem::resize_file(dir / "big", std::uintmax_t{20} << 30);
    const run_result big = pmtcmp({"crop", "big"}, dir.path);
    EXPECT_EQ(big.status, 2);
    EXPECT_EQ(big.err, "pmtcmp: big: a PMT header whose size, 6x4, calls for 856 bytes, in a file "
                       "of more than 67109696 bytes\n");
    std::filesystem::remove(dir / "big");
    // The same in the JSON, which gives no verdict either.
    write_file(dir / "bad", [] {
        bytes b = source_djp();
        b.resize(b.size() - 30);
        return b;
    }());
    const run_result json = pmtcmp({"--json", "crop", "bad"}, dir.path);
    EXPECT_EQ(json.status, 2);
    EXPECT_NE(json.out.find(R"("result":"unreadable","reason":"a DJP cut short by 30 bytes)"),
              std::string::npos)
        << json.out;
    const struct {
        std::vector<std::string> args;
        std::string err;
    } others[] = {
        {{"crop", "none"}, "pmtcmp: none: No such file or directory\n"},
        {{"crop", "folder"}, "pmtcmp: folder: a folder, to be compared only with another folder\n"},
        {{"folder", "folder", "--diff", "crop"},
         "pmtcmp: crop: not a folder, which --diff needs with two folders\n"},
    };
    for (const auto& c : others) {
        const run_result r = pmtcmp(c.args, dir.path);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
