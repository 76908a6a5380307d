// pmtsample: the bundled sample byte for byte, pictures of other sizes, and the
// promise behind them: every fault of a table of alignment faults changes some
// pixel of every crop it touches, for sets up to 64-byte alignments. Beside it,
// the notes pmtcrops and png2djp give on pictures that cannot show a fault.
#include <gtest/gtest.h>

#include <bitset>
#include <filesystem>
#include <functional>

#include "png_support.h"
#include "sample/sample_picture.h"
#include "test_support.h"

namespace {

run_result run(const char* binary, const std::vector<std::string>& args, const std::string& cwd)
{
    return run_program(binary, args, cwd);
}

TEST(Pmtsample, WritesTheSampleAndOtherSizes)
{
    scratch_dir dir;
    ASSERT_EQ(run(PMTSAMPLE_BINARY, {"sample.DJP"}, dir.path).status, 0);
    EXPECT_TRUE(read_file(dir / "sample.DJP") == sample_djp());
    // 640x400 is the size a plain run gives, so asking for it by name must lead to the same bytes.
    ASSERT_EQ(run(PMTSAMPLE_BINARY, {"--size", "640x400", "again.DJP"}, dir.path).status, 0);
    EXPECT_TRUE(read_file(dir / "again.DJP") == sample_djp());

    // The size is given here as --size=WxH and above as two arguments; both spellings must be
    // taken.
    ASSERT_EQ(run(PMTSAMPLE_BINARY, {"--size=100x60", "small.DJP"}, dir.path).status, 0);
    const bytes small = read_file(dir / "small.DJP");
    // A DJP is 12 header bytes and a 768-byte palette, 780 in all, then one byte for each pixel:
    // 6780 bytes for 100x60.
    ASSERT_EQ(small.size(), 780u + 100 * 60);
    // Width and height are two bytes each, low byte first: 100 is 64 00 and 60 is 3C 00. Two zero
    // bytes end the header.
    EXPECT_EQ(hex(bytes(small.begin() + 6, small.begin() + 12)), "64 00 3C 00 00 00");
    EXPECT_TRUE(small == sample_djp_of(100, 60));

    ASSERT_EQ(run(PMTSAMPLE_BINARY, {"--png", "--size", "100x60", "small.png"}, dir.path).status,
              0);
    const decoded_png png = decode_png(read_file(dir / "small.png"));
    ASSERT_TRUE(png.indexed);
    // The PNG must carry the same picture as the DJP, so its values and colours are held against
    // the two parts of the file written above.
    EXPECT_TRUE(png.values == bytes(small.begin() + 780, small.end()));
    EXPECT_TRUE(png.colormap == bytes(small.begin() + 12, small.begin() + 780));

    // A zero side, a side one past what 16 bits can hold, a picture of 81 million pixels whose
    // sides would each fit, and four sizes that are not two numbers around one x. Each is a usage
    // error, status 2, with a pointer to the help.
    for (const char* size : {"0x5", "5x0", "65536x1", "9000x9000", "5", "x5", "5x5x"}) {
        const run_result r = run(PMTSAMPLE_BINARY, {"--size", size, "bad"}, dir.path);
        EXPECT_EQ(r.status, 2) << size;
        EXPECT_NE(r.err.find("Try 'pmtsample --help'"), std::string::npos) << size << r.err;
    }
    // There is no file called bad in the list: a refused size must not leave any output behind.
    EXPECT_EQ(list_dir(dir.path),
              (std::vector<std::string>{"again.DJP", "sample.DJP", "small.DJP", "small.png"}));
}

// The format goes by the name's ending, in any case; --png for any other name.
TEST(Pmtsample, FormatFromTheName)
{
    scratch_dir dir;
    const struct {
        std::vector<std::string> args;
        // Whether the output must be a PNG; otherwise it must be the sample DJP.
        bool png;
    } cases[] = {
        {{"a.png"}, true},  {{"b.PNG"}, true},  {{"--png", "c.Png"}, true}, {{"d.djp"}, false},
        {{"e.DJP"}, false}, {{"f.out"}, false}, {{"--png", "g.out"}, true}, {{"h"}, false},
    };
    for (const auto& c : cases) {
        const run_result r = run(PMTSAMPLE_BINARY, c.args, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        // The output name is the last argument in each case, so args.back() finds the file whether
        // or not --png comes before it.
        const bytes file = read_file(dir / c.args.back());
        // Bytes 1 to 3 of a PNG's signature spell PNG. The size test comes first so that a very
        // short file fails the comparison instead of being read past its end.
        EXPECT_EQ(file.size() > 4 && file[1] == 'P' && file[2] == 'N' && file[3] == 'G', c.png)
            << c.args.back();
        if (!c.png) {
            EXPECT_TRUE(file == sample_djp()) << c.args.back();
        }
    }
}

// One crop of a picture: the pixel at (x, y) of the crop, x < w, y < h.
struct crop_view {
    // Borrowed, so the pixels must outlive the view.
    const bytes* pixels;  // the picture's
    // m columns are cut off at the left and top rows above; w and h are what remains after the
    // cuts at the right and bottom too.
    int picture_width, m, top, w, h;
    std::uint8_t at(int x, int y) const
    {
        // Rows are as long as the whole picture, not the crop. With width 640, m 3 and top 5,
        // at(2, 1) reads index 6 * 640 + 3 + 2 = 3845. There is no range check: an x of w or more
        // would quietly read a pixel outside the crop.
        return (*pixels)[std::size_t(top + y) * picture_width + m + x];
    }
};

// Whether the fault, with the parameter, changes some pixel of the crop; each
// is the fault applied and the result compared, cut short at the first change.
struct fault {
    const char* what;
    int low, high;                                     // the parameter's range
    // To be asked only when touches is true for the same crop and parameter, since the column
    // arithmetic relies on it: a tail wider than the crop would start at a negative column.
    std::function<bool(const crop_view&, int)> shows;  // false: it goes unseen
    // Whether the fault can apply to a crop of this size at all; it looks at the dimensions and
    // not at the pixels.
    std::function<bool(const crop_view&, int)> touches;
};

// Goes row by row and stops at the first pixel for which differs is true. An empty crop gives
// false.
bool any_pixel(const crop_view& c, const std::function<bool(int x, int y)>& differs)
{
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            if (differs(x, y))
                return true;
    return false;
}

// A band of t columns filled with any one value shows when it holds two values.
bool band_holds_two(const crop_view& c, int from, int t)
{
    // If every pixel equals the first one, a fill with that value would change nothing. Once a
    // second value turns up, whatever single value is filled in must be wrong for one of the two.
    // The band needs at least one column and one row.
    const std::uint8_t first = c.at(from, 0);
    for (int y = 0; y < c.h; ++y)
        for (int x = from; x < from + t; ++x)
            if (c.at(x, y) != first)
                return true;
    return false;
}

const std::vector<fault>& faults()
{
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // good.
    static const std::vector<fault> table = {
        {"a tail of T columns filled with any one value, or left 0", 1, 64,
         [](const crop_view& c, int t) { return band_holds_two(c, c.w - t, t); },
         [](const crop_view& c, int t) { return t <= c.w; }},
        {"a head of T columns filled with any one value, or left 0", 1, 64,
         [](const crop_view& c, int t) { return band_holds_two(c, 0, t); },
         [](const crop_view& c, int t) { return t <= c.w; }},
        {"each row shifted by S columns", -64, 64,
         [](const crop_view& c, int s) {
             // A column whose shifted source lies outside the crop is skipped, since what a faulty
             // copy would read there is unknown. The fault has to show in the columns left: with S
             // = -2 those are columns 2 and up, each compared with the one two to its left.
             return any_pixel(c, [&](int x, int y) {
                 return x + s >= 0 && x + s < c.w && c.at(x + s, y) != c.at(x, y);
             });
         },
         [](const crop_view& c, int s) { return s != 0 && (s < 0 ? -s : s) < c.w; }},
        {"rows read with a pitch D off", -64, 64,
         [](const crop_view& c, int d) {
             // With w 633 and D 1, the pixel (0, 1) is read from n = 634, which is column 1 of row
             // 1. Row 0 comes out right with any pitch, hence more than one row in touches, and a
             // pitch of at least 1 keeps n from going negative.
             const long long pitch = c.w + d;
             return any_pixel(c, [&](int x, int y) {
                 const long long n = y * pitch + x;
                 // A pitch that is too large runs off the end of the crop in the last rows; those
                 // reads are left out, not counted as a change.
                 return n < 1LL * c.w * c.h && c.at(int(n % c.w), int(n / c.w)) != c.at(x, y);
             });
         },
         [](const crop_view& c, int d) { return d != 0 && c.w + d >= 1 && c.h > 1; }},
        {"two indices swapped: every index is there to be swapped", 0, 0,
         [](const crop_view& c, int) {
             // The parameter plays no part, so its range is the single value 0. A crop of fewer
             // than 256 pixels cannot hold every index and is not asked.
             std::bitset<256> seen;
             for (int y = 0; y < c.h && !seen.all(); ++y)
                 for (int x = 0; x < c.w; ++x)
                     seen.set(c.at(x, y));
             return seen.all();
         },
         [](const crop_view& c, int) { return c.w * c.h >= 256; }},
    };
    return table;
}

TEST(Pmtsample, EveryFaultShowsInEveryCropItTouches)
{
    const struct {
        // m is the number of columns cut at the left and k at the right; top and bottom are rows
        // cut from every crop.
        int width, height, steps, top, bottom;  // m and k from 0 to steps - 1
        // 64 steps make 4096 pairs, too many to try with every fault. A stride of 9 leaves 456 and
        // one of 21 leaves 196; as both are odd and below 64, every m and every k still turns up.
        int stride;                             // the crops tried: every stride-th (m, k)
    } pictures[] = {
        {640, 400, 8, 5, 2, 1},      // plorvane's own set
        {640, 400, 64, 5, 2, 9},     // pmtcrops's widest, from the sample
        {100, 60, 16, 5, 2, 1},      // a small picture
        {1920, 1080, 64, 0, 0, 21},  // a large one
    };
    for (const auto& p : pictures) {
        const bytes file = sample_djp_of(p.width, p.height);
        const bytes pixels(file.begin() + 780, file.end());
        int tried = 0;
        for (int k = 0; k < p.steps; ++k)
            for (int m = 0; m < p.steps; ++m) {
                // The pairs are numbered k * steps + m. A stride that shared a factor with steps
                // would keep meeting the same few values of m.
                if ((k * p.steps + m) % p.stride != 0)
                    continue;
                ++tried;
                // For m 3 and k 4 the first picture gives a crop of 633x393. The narrowest crop of
                // all is 100 - 15 - 15 = 70 columns, still wider than the 64 that the parameters
                // reach.
                const crop_view c{&pixels, p.width,         m,
                                  p.top,   p.width - m - k, p.height - p.top - p.bottom};
                for (const fault& f : faults())
                    for (int v = f.low; v <= f.high; ++v) {
                        if (f.touches(c, v)) {
                            ASSERT_TRUE(f.shows(c, v))
                                << p.width << "x" << p.height << ", crop " << m << ", " << k << ": "
                                << f.what << ", " << v << " goes unseen";
                        }
                    }
            }
        // Without a crop tried, the loops above would pass having checked nothing.
        EXPECT_GT(tried, 0);
    }
}

// A table of pictures that cannot show a fault: pmtcrops and png2djp say where;
// on pmtsample's pictures they say nothing.
TEST(BlindSpots, AreNotedAndTheSampleHasNone)
{
    scratch_dir dir;
    bytes band = sample_djp();
    for (int r = 0; r < 400; ++r)
        for (int c = 600; c < 640; ++c)
            band[780 + std::size_t(r) * 640 + c] = 0;
    bytes doubled = sample_djp();
    // Column 3 becomes a copy of column 2 in every row, so a read one column off cannot be told
    // there.
    for (int r = 0; r < 400; ++r)
        doubled[780 + std::size_t(r) * 640 + 3] = doubled[780 + std::size_t(r) * 640 + 2];
    // Both kinds: five places of equal neighbours, and the band, which must
    // not be lost behind them.
    bytes both = band;
    // The pairs start at columns 2, 10, 18, 26 and 34, well clear of the band at 600.
    for (int r = 0; r < 400; ++r)
        for (int c = 2; c < 40; c += 8)
            both[780 + std::size_t(r) * 640 + c + 1] = both[780 + std::size_t(r) * 640 + c];
    write_file(dir / "band.DJP", band);
    write_file(dir / "doubled.DJP", doubled);
    write_file(dir / "both.DJP", both);
    // The closing words come once for each picture, on the last line of its notes, so they are
    // kept apart from the rest.
    const std::string unseen = "; pmtsample makes a picture that shows every such fault\n";
    const std::string band_note = "note: columns 600-639 hold one value, 0, in every row the "
                                  "crops cover: a head or tail filled with 0 there would go "
                                  "unseen" +
                                  unseen;
    const std::string doubled_note = "note: columns 2-3 are equal in every row the crops cover: "
                                     "a pixel taken from its neighbour there would go unseen" +
                                     unseen;
    auto pair_note = [](int c) {
        return "pmtcrops: both.DJP: note: columns " + std::to_string(c) + "-" +
               std::to_string(c + 1) +
               " are equal in every row the crops cover: a pixel taken from its neighbour there "
               "would go unseen\n";
    };
    // The expected order is the band first, then three of the five pairs, then a count of the
    // other two. The band's note loses its ending here because it is no longer the last line.
    const std::string both_notes =
        "pmtcrops: both.DJP: " + band_note.substr(0, band_note.size() - unseen.size()) + "\n" +
        pair_note(2) + pair_note(10) + pair_note(18) +
        "pmtcrops: both.DJP: note: and 2 more such places" + unseen;
    const struct {
        const char* binary;
        std::vector<std::string> args;
        // All that stderr must hold; empty means that the tool says nothing. With --left 8-15 the
        // doubled picture is silent, because no crop then covers columns 2 and 3.
        std::string err;
    } cases[] = {
        {PMTCROPS_BINARY, {"--directory", "out", "band.DJP"}, "pmtcrops: band.DJP: " + band_note},
        {PMTCROPS_BINARY, {"--directory", "out", "both.DJP"}, both_notes},
        {PMTCROPS_BINARY,
         {"--directory", "out", "doubled.DJP"},
         "pmtcrops: doubled.DJP: " + doubled_note},
        {PMTCROPS_BINARY, {"--directory", "out", "--left", "8-15", "doubled.DJP"}, ""},
        {PNG2DJP_BINARY, {"band.png", "out/band.DJP"}, "png2djp: band.png: " + band_note},
        {PNG2DJP_BINARY,
         {"doubled.png", "out/doubled.DJP"},
         "png2djp: doubled.png: " + doubled_note},
        {PMTCROPS_BINARY, {"--directory", "out", "sample.DJP"}, ""},
        {PMTCROPS_BINARY,
         {"--directory", "out", "--left", "0-63", "--right", "0-63", "sample.DJP"},
         ""},
        {PMTCROPS_BINARY, {"--directory", "out", "--left", "0-63", "--png", "wide.png"}, ""},
        {PNG2DJP_BINARY, {"sample.png", "out/sample.DJP"}, ""},
    };
    std::filesystem::create_directory(dir / "out");
    ASSERT_EQ(run(PMTSAMPLE_BINARY, {"sample.DJP"}, dir.path).status, 0);
    ASSERT_EQ(run(PMTSAMPLE_BINARY, {"--png", "sample.png"}, dir.path).status, 0);
    ASSERT_EQ(run(PMTSAMPLE_BINARY, {"--png", "--size", "1000x300", "wide.png"}, dir.path).status,
              0);
    // The PNGs are made from the spoiled DJPs, so png2djp meets the same pixels and must give the
    // same notes as pmtcrops.
    for (const char* name : {"band", "doubled"})
        ASSERT_EQ(
            run(PMT2PNG_BINARY, {std::string(name) + ".DJP", std::string(name) + ".png"}, dir.path)
                .status,
            0);
    for (const auto& c : cases) {
        const run_result r = run(c.binary, c.args, dir.path);
        // A note is not an error: the status is 0 with or without one.
        EXPECT_EQ(r.status, 0) << testing::PrintToString(c.args) << r.err;
        EXPECT_EQ(r.err, text(c.err)) << testing::PrintToString(c.args);
    }
}

}  // namespace
