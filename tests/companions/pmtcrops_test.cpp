// pmtcrops run as a process: its defaults against plorvane's own files, sets of
// other ranges and sources checked against crops worked out here, its PNGs and
// manifest read back, its refusals, and a set that fails or is interrupted
// part-way.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "companions/pmtcrops/in_order.h"
#include "png_support.h"
#include "sample/sample_picture.h"
#include "test_support.h"

namespace {

// Runs the built binary to its end with cwd as its working folder, so the relative names in args
// and in the expected messages are relative to cwd. options passes limits for the process, such as
// the file-size limit one test below sets.
run_result pmtcrops(const std::vector<std::string>& args, const std::string& cwd,
                    run_options options = {})
{
    return run_program(PMTCROPS_BINARY, args, cwd, options);
}

TEST(Pmtcrops, DefaultsAreThePlorvaneSet)
{
    scratch_dir dir;
    write_file(dir / "pic.DJP", sample_djp());
    // Each program gets its own folder, because both write the same file names. Run side by side
    // they would overwrite each other and the comparison would prove nothing.
    std::filesystem::create_directory(dir / "tool");
    std::filesystem::create_directory(dir / "crops");
    ASSERT_EQ(run_plorvane({"../pic"}, dir / "tool").status, 0);
    const run_result r = pmtcrops({"../pic.DJP"}, dir / "crops");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    // The schedule need not be in the order list_dir gives, so its names are sorted before the two
    // are compared.
    std::vector<std::string> names = schedule_names();
    std::sort(names.begin(), names.end());
    // An ASSERT, since the loop below reads each of these names from both folders. It also fails
    // on a file too many in crops, which the loop would not notice.
    ASSERT_EQ(list_dir(dir / "crops"), names);
    for (const std::string& name : names)
        EXPECT_TRUE(read_file(dir / ("crops/" + name)) == read_file(dir / ("tool/" + name)))
            << name;
}

// The first picture of every source below: each pixel tells where it lies.
std::uint8_t first_pixel(int row, int col) { return std::uint8_t(row * 31 + col * 7 + (col >> 4)); }

// 256 colours of three bytes, counting down by 5 and wrapping at 256: entry 0 is (255, 250, 245),
// entry 1 is (240, 235, 230), entry 17 is (0, 251, 246). An entry starts 15 below the one before
// it, and 15 shares no factor with 256, so no two entries are alike and a shifted or cut palette
// shows.
bytes some_palette()
{
    bytes p(768);
    for (int i = 0; i < 768; ++i)
        p[std::size_t(i)] = std::uint8_t(255 - i * 5);
    return p;
}

// The palette a crop of a grey PNG must carry: entry i is (i, i, i), so a grey value serves
// unchanged as its index. The source file has no palette of its own, and this one is expected to
// be made for it.
bytes grey_palette()
{
    bytes p;
    for (int i = 0; i < 256; ++i)
        p.insert(p.end(), 3, std::uint8_t(i));
    return p;
}

// A DJP of any size, of the first picture.
bytes djp_of(int width, int height) { return make_djp(some_palette(), first_pixel, width, height); }

// A PNG that is the window of the first picture starting at column x, row y. The pixels come from
// that window whether or not offset is set; offset decides only whether the file states its
// origin. A case without it must therefore use 0, 0, or its expected origins would not match.
bytes png_of(int colour, int x, int y, int width, int height, bool offset)
{
    png_plan plan;
    plan.width = width;
    plan.height = height;
    plan.colour = colour;
    // A grey plan is left without a palette; only an indexed one is given some_palette.
    if (colour == PNG_COLOR_TYPE_PALETTE)
        plan.palette = some_palette();
    plan.has_offset = offset;
    plan.offset_x = x;
    plan.offset_y = y;
    // Moves from the window's own coordinates to the first picture's. With x 9 and y 4 the top
    // left sample is first_pixel(4, 9) = 124 + 63 + 0 = 187.
    plan.sample = [x, y](int r, int c, int) { return unsigned(first_pixel(r + y, c + x)); };
    return make_png(plan);
}

// One run of pmtcrops and the whole set it must give. The expected ranges are written out by hand
// beside the options rather than parsed from them, so a misread option cannot go wrong in both
// places alike. A change to options needs the matching change to the fields below.
struct crop_set_case {
    const char* what;
    bytes source;  // written as "source"
    std::vector<std::string> options;
    // What the set must be: the source's place in the first picture, its size,
    // the ranges and rows, the prefix and the palette the crops carry.
    int x, y, width, height;
    // Both ends of a range are included. top and bottom hold the only value, or the low end when
    // top_high or bottom_high is set.
    int m_low, m_high, k_low, k_high, top, bottom;
    std::string prefix;
    bytes palette;
    bool png;
    // -1 stands for "no range", since 0 is a valid end of one. Setting either field switches the
    // whole case to names and manifest rows with four indices.
    int top_high = -1, bottom_high = -1;  // ranges of rows: named by four indices
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// crop_set_case. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const crop_set_case& c, std::ostream* os) { *os << c.what; }

class PmtcropsSet : public testing::TestWithParam<crop_set_case> {};

// Names, order (the manifest's, which is the order written), origin, size and
// every pixel of every crop, against crops worked out here.
TEST_P(PmtcropsSet, EveryCropAsWorkedOut)
{
    const crop_set_case& c = GetParam();
    scratch_dir dir;
    write_file(dir / "source", c.source);
    // The manifest goes beside this folder and not into it, so that the listing at the end holds
    // crops and nothing else.
    std::filesystem::create_directory(dir / "set");
    std::vector<std::string> args = c.options;
    // The fixed arguments follow the case's own, with the source last, so a case must not end with
    // an option that still waits for its value.
    args.insert(args.end(), {"--directory", "set", "--manifest", "set.csv", "source"});
    const run_result r = pmtcrops(args, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");

    // One range of rows is enough: with --top 4 and --bottom 1-2 the first name is
    // tst_0_2_4_1.png, with the single top value named as well.
    const bool four = c.top_high >= 0 || c.bottom_high >= 0;
    // Without a range the -1 loses to the low end, and the loop below runs once: top 4 with
    // top_high -1 gives 4 to 4.
    const int top_high = std::max(c.top, c.top_high),
              bottom_high = std::max(c.bottom, c.bottom_high);
    std::ostringstream manifest;
    manifest << (four ? "name,x,y,width,height,m,k,t,b\n" : "name,x,y,width,height\n");
    std::vector<std::string> names;
    // The nesting is the expected order of the manifest: m changes fastest, then k, then t, and b
    // slowest. For --left 1-2 --right 0-1 that is 1_0, 2_0, 1_1, 2_1. Reordering these loops
    // changes what the test demands.
    for (int b = c.bottom; b <= bottom_high; ++b)
        for (int t = c.top; t <= top_high; ++t)
            for (int k = c.k_low; k <= c.k_high; ++k)
                for (int m = c.m_low; m <= c.m_high; ++m) {
                    const std::string name =
                        c.prefix + "_" + std::to_string(m) + "_" + std::to_string(k) +
                        (four ? "_" + std::to_string(t) + "_" + std::to_string(b) : "") +
                        (c.png ? ".png" : ".pmt");
                    names.push_back(name);
                    // The origin is in the first picture's coordinates, so a source that is itself
                    // a crop adds its own. For a source at (7, 5) of 30 x 8, with m 2, k 1, t 1
                    // and b 0, the crop lies at (9, 6) and is 27 x 7.
                    const int x = c.x + m, y = c.y + t;
                    const int width = c.width - m - k, height = c.height - t - b;
                    manifest << name << "," << x << "," << y << "," << width << "," << height;
                    if (four)
                        manifest << "," << m << "," << k << "," << t << "," << b;
                    manifest << "\n";
                    SCOPED_TRACE(name);
                    const bytes file = read_file(dir / ("set/" + name));
                    if (!c.png) {
                        // A PMT is compared whole with one built here, which covers palette,
                        // origin, size and pixels at once. The comparison sits inside EXPECT_TRUE
                        // so that a mismatch prints the traced name and not the contents.
                        EXPECT_TRUE(file ==
                                    expected_pmt(c.palette, first_pixel, x, y, width, height));
                        continue;
                    }
                    // The length and compression of a PNG are the encoder's choice, so it is
                    // decoded and its parts are checked one by one instead of its bytes.
                    const decoded_png png = decode_png(file);
                    EXPECT_TRUE(png.indexed);
                    EXPECT_EQ(png.width, width);
                    EXPECT_EQ(png.height, height);
                    EXPECT_TRUE(png.has_offset);
                    EXPECT_EQ(png.offset_x, x);
                    EXPECT_EQ(png.offset_y, y);
                    EXPECT_TRUE(png.colormap == c.palette);
                    bytes values;
                    // Walks the crop's rectangle in the first picture row by row, the order in
                    // which the decoded values are compared.
                    for (int row = y; row < y + height; ++row)
                        for (int col = x; col < x + width; ++col)
                            values.push_back(first_pixel(row, col));
                    EXPECT_TRUE(png.values == values);
                }
    // Compared as text, header included, so a wrong order, a row too many or a wrong number all
    // fail here, and the difference can be read in the message.
    const bytes listed = read_file(dir / "set.csv");
    EXPECT_EQ(std::string(listed.begin(), listed.end()), manifest.str());
    // Sorting is left until the manifest has been compared. The folder must then hold exactly
    // these names, so a file left over from the writing fails too.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(list_dir(dir / "set"), names);
}

// Options a case leaves out pin the defaults: the first expects --top 5, --bottom 2 and the prefix
// tst, the last --left 0-7. The last case thus makes 8 crops, the narrowest 20 - 7 - 3 = 10
// columns by 10 - 5 - 2 = 3 rows. In the 640-wide case col >> 4 matters: col * 7 repeats every 256
// columns, and the shift makes columns 256 apart differ by 16.
INSTANTIATE_TEST_SUITE_P(
    Table, PmtcropsSet,
    testing::Values(
        crop_set_case{.what = "one offset and one trim",
                      .source = djp_of(40, 12),
                      .options = {"--left", "3", "--right", "5"},
                      .x = 0,
                      .y = 0,
                      .width = 40,
                      .height = 12,
                      .m_low = 3,
                      .m_high = 3,
                      .k_low = 5,
                      .k_high = 5,
                      .top = 5,
                      .bottom = 2,
                      .prefix = "tst",
                      .palette = some_palette(),
                      .png = false},
        crop_set_case{.what = "offsets 0-31 of a 640-wide picture",
                      .source = djp_of(640, 9),
                      .options = {"--left", "0-31", "--right=30-31", "--top", "0", "--bottom", "0"},
                      .x = 0,
                      .y = 0,
                      .width = 640,
                      .height = 9,
                      .m_low = 0,
                      .m_high = 31,
                      .k_low = 30,
                      .k_high = 31,
                      .top = 0,
                      .bottom = 0,
                      .prefix = "tst",
                      .palette = some_palette(),
                      .png = false},
        crop_set_case{.what = "a small grey PNG of another size",
                      .source = png_of(PNG_COLOR_TYPE_GRAY, 0, 0, 20, 10, false),
                      .options = {"--left", "1-2", "--right", "0-2", "--top", "1", "--bottom", "3",
                                  "--prefix", "grey"},
                      .x = 0,
                      .y = 0,
                      .width = 20,
                      .height = 10,
                      .m_low = 1,
                      .m_high = 2,
                      .k_low = 0,
                      .k_high = 2,
                      .top = 1,
                      .bottom = 3,
                      .prefix = "grey",
                      .palette = grey_palette(),
                      .png = false},
        crop_set_case{.what = "a crop of a crop adds its origin",
                      .source = expected_pmt(some_palette(), first_pixel, 7, 5, 30, 8),
                      .options = {"--left", "1-2", "--right", "0-1", "--top", "1", "--bottom", "0"},
                      .x = 7,
                      .y = 5,
                      .width = 30,
                      .height = 8,
                      .m_low = 1,
                      .m_high = 2,
                      .k_low = 0,
                      .k_high = 1,
                      .top = 1,
                      .bottom = 0,
                      .prefix = "tst",
                      .palette = some_palette(),
                      .png = false},
        crop_set_case{.what = "a PNG with oFFs adds its origin too",
                      .source = png_of(PNG_COLOR_TYPE_PALETTE, 9, 4, 24, 8, true),
                      .options = {"--left", "0-1", "--right", "2", "--top", "2", "--bottom", "1"},
                      .x = 9,
                      .y = 4,
                      .width = 24,
                      .height = 8,
                      .m_low = 0,
                      .m_high = 1,
                      .k_low = 2,
                      .k_high = 2,
                      .top = 2,
                      .bottom = 1,
                      .prefix = "tst",
                      .palette = some_palette(),
                      .png = false},
        crop_set_case{
            .what = "as PNGs",
            .source = expected_pmt(some_palette(), first_pixel, 7, 5, 30, 8),
            .options = {"--png", "--left", "0-3", "--right", "1-2", "--top", "0", "--bottom", "2"},
            .x = 7,
            .y = 5,
            .width = 30,
            .height = 8,
            .m_low = 0,
            .m_high = 3,
            .k_low = 1,
            .k_high = 2,
            .top = 0,
            .bottom = 2,
            .prefix = "tst",
            .palette = some_palette(),
            .png = true},
        crop_set_case{
            .what = "ranges of rows, named by four indices",
            .source = expected_pmt(some_palette(), first_pixel, 7, 5, 30, 12),
            .options = {"--left", "1-2", "--right", "0-1", "--top", "1-3", "--bottom", "0-1"},
            .x = 7,
            .y = 5,
            .width = 30,
            .height = 12,
            .m_low = 1,
            .m_high = 2,
            .k_low = 0,
            .k_high = 1,
            .top = 1,
            .bottom = 0,
            .prefix = "tst",
            .palette = some_palette(),
            .png = false,
            .top_high = 3,
            .bottom_high = 1},
        crop_set_case{
            .what = "a range of bottom trims as PNGs",
            .source = djp_of(24, 10),
            .options = {"--png", "--left", "0-1", "--right", "2", "--top", "4", "--bottom", "1-2"},
            .x = 0,
            .y = 0,
            .width = 24,
            .height = 10,
            .m_low = 0,
            .m_high = 1,
            .k_low = 2,
            .k_high = 2,
            .top = 4,
            .bottom = 1,
            .prefix = "tst",
            .palette = some_palette(),
            .png = true,
            .bottom_high = 2},
        crop_set_case{.what = "a grey PNG as PNGs",
                      .source = png_of(PNG_COLOR_TYPE_GRAY, 0, 0, 20, 10, false),
                      .options = {"--png", "--right", "3", "--prefix", "g"},
                      .x = 0,
                      .y = 0,
                      .width = 20,
                      .height = 10,
                      .m_low = 0,
                      .m_high = 7,
                      .k_low = 3,
                      .k_high = 3,
                      .top = 5,
                      .bottom = 2,
                      .prefix = "g",
                      .palette = grey_palette(),
                      .png = true}));

// Runs every bad request in one folder and checks status, message and silence on standard output.
// In these cases 2 means the request is wrong and 1 that a file or folder cannot be used. The hint
// to --help ends the messages about an option's own text; those that name a file or folder go
// without it.
TEST(Pmtcrops, Refusals)
{
    const std::string try_help = "Try 'pmtcrops --help' for more information.\n";
    scratch_dir dir;
    write_file(dir / "pic", djp_of(40, 12));
    // The default left offsets reach 7, so the furthest origin is 65530 + 7 = 65537, past the
    // 65535 a 16-bit field holds. The 8 rows still leave one after the default trims of 5 and 2,
    // so the origin is the only ground for refusal.
    write_file(dir / "far.pmt", expected_pmt(some_palette(), first_pixel, 65530, 0, 20, 8));
    png_plan far;
    far.width = 20;
    far.height = 8;
    far.palette = some_palette();
    far.has_offset = true;
    // Two below the largest signed 32-bit number: offsets 0 to 2 would still fit and 3 would not.
    // The default range goes up to 7, and the whole set is refused, not just the crops past the
    // bound.
    far.offset_x = 2147483645;
    far.sample = [](int r, int c, int) { return unsigned(r + c); };
    write_file(dir / "far.png", make_png(far));
    // Copied once far is filled in, so it keeps far's origin too. That would not fit a PMT either,
    // and the message expected below therefore also settles that the colour type is refused first.
    png_plan truecolour = far;
    truecolour.colour = PNG_COLOR_TYPE_RGB;
    truecolour.palette.clear();
    truecolour.sample = [](int r, int c, int ch) { return unsigned(r + c + ch); };
    write_file(dir / "rgb.png", make_png(truecolour));
    // The bounds are tested from both sides: 21 + 19 takes all 40 columns and is refused, while 20
    // + 19 with 10 + 1 leaves one column and one row and is written. The ends of ranges count:
    // 6-10 with 1-2 is refused for 10 + 2 = 12. The numbers of crops are 65 x 64 = 4160, and 9 x 8
    // rows times the default 64 = 4608. Both of those requests also trim away more than the
    // picture has, so the count must be checked before the size.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"--left", "8-0", "pic"},
         2,
         "pmtcrops: --left: the range 8-0 runs backwards\n" + try_help},
        {{"--jobs", "0", "pic"},
         2,
         "pmtcrops: --jobs: '0' is no number of threads (1 to 999)\n" + try_help},
        {{"--jobs", "1000", "pic"},
         2,
         "pmtcrops: --jobs: '1000' is no number of threads (1 to 999)\n" + try_help},
        {{"--right", "x", "pic"},
         2,
         "pmtcrops: --right: 'x' is no range: give A-B or N, numbers from 0 to 65535\n" + try_help},
        {{"--left", "0-21", "--right", "19", "pic"},
         2,
         "pmtcrops: pic: left offset 21 and right trim 19 leave none of the picture's 40 "
         "columns (--left 0-21, --right 19-19)\n"},
        {{"--left", "20", "--right", "19", "--top", "10", "--bottom", "1", "pic"}, 0, ""},
        {{"--top", "10", "--bottom", "2", "pic"},
         2,
         "pmtcrops: pic: --top 10 and --bottom 2 leave none of the picture's 12 rows\n"},
        {{"--left", "0-64", "--right", "0-63", "pic"},
         2,
         "pmtcrops: pic: 4160 crops asked for; at most 4096 a run\n"},
        {{"--top", "0-8", "--bottom", "0-7", "pic"},
         2,
         "pmtcrops: pic: 4608 crops asked for; at most 4096 a run\n"},
        {{"--top", "5-3", "pic"}, 2, "pmtcrops: --top: the range 5-3 runs backwards\n" + try_help},
        {{"--top", "6-10", "--bottom", "1-2", "pic"},
         2,
         "pmtcrops: pic: --top 6-10 and --bottom 1-2 leave none of the picture's 12 rows\n"},
        {{"--prefix", "a/b", "pic"}, 2, "pmtcrops: pic: the prefix 'a/b' is not a file name\n"},
        {{"--directory", "none", "pic"}, 1, "pmtcrops: none: no such folder\n"},
        {{"--directory", "pic", "pic"}, 1, "pmtcrops: pic: not a folder, but a file\n"},
        // Bringing a picture in, a reduction of its colours is the advice.
        {{"rgb.png"},
         1,
         "pmtcrops: rgb.png: a truecolour picture; reduce it to 256 colours first, for example "
         "with 'pngquant 256' or ImageMagick's '-colors 256 PNG8:'\n"},
        {{"none"}, 1, "pmtcrops: none: No such file or directory\n"},
        {{"far.pmt"},
         1,
         "pmtcrops: far.pmt: its crops do not fit a PMT's 16-bit fields (origin up to (65537, "
         "5), width up to 20); --png has no such bound\n"},
        {{"--png", "far.png"},
         1,
         "pmtcrops: far.png: its crops' origins pass the 32 bits of oFFs\n"},
    };
    for (const auto& c : cases) {
        const run_result r = pmtcrops(c.args, dir.path);
        EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    // All cases share the folder, so this one listing shows that no refused run left a crop, a
    // part of one or a new folder behind.
    EXPECT_EQ(list_dir(dir.path),
              (std::vector<std::string>{"far.pmt", "far.png", "pic", "rgb.png", "tst_20_19.pmt"}))
        << "only the one set that leaves a column and a row";
}

// A file that cannot be put in place is reported; the rest of the set is still
// written, and the manifest lists what was.
TEST(Pmtcrops, FailureInTheMiddleOfASet)
{
    scratch_dir dir;
    write_file(dir / "pic.DJP", sample_djp());
    // A folder with a crop's name stops that one file: a regular file cannot be put in the place
    // of a directory, while its neighbours are unaffected.
    std::filesystem::create_directory(dir / "tst_3_4.pmt");
    // With "-" the manifest goes to standard output, where r.out catches it, and adds no file to
    // the folder listed below.
    const run_result r = pmtcrops({"--manifest", "-", "pic.DJP"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pmtcrops: tst_3_4.pmt: Is a directory\n"
                     "pmtcrops: 63 of 64 files written, and the manifest of them\n");
    // The full schedule is right here although one crop failed, because its name is still taken by
    // the folder made above. The listing also shows that the failed crop left nothing under
    // another name.
    std::vector<std::string> names = schedule_names();
    names.push_back("pic.DJP");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(list_dir(dir.path), names);
    for (const scheduled_crop& c : schedule()) {
        if (c.name != "tst_3_4.pmt") {
            EXPECT_TRUE(read_file(dir / c.name) == sample_crop(c.m, c.k)) << c.name;
        }
    }
    // One header line and 63 crops. The failed one must not be listed.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 64);
    EXPECT_EQ(r.out.find("tst_3_4.pmt"), std::string::npos);
}

// A file-size limit is a write failure, file by file: the crops that fit are written.
TEST(Pmtcrops, FileSizeLimitFailsOnlyTheFilesPastIt)
{
    scratch_dir dir;
    write_file(dir / "pic", djp_of(40, 12));
    // 12 rows less 5 and 2 leave 5, so crop 0, 0 takes 832 + 200 = 1032 bytes and the limit is set
    // at 1031. Crop 1, 0 is a column narrower, 832 + 195 = 1027 bytes, and fits. A change to the
    // picture or the offsets must keep the limit between the two.
    const std::size_t whole = 832 + 40 * 5;  // crop 0, 0 with --top 5 --bottom 2
    const run_result r = pmtcrops({"--left", "0-1", "--right", "0", "pic"}, dir.path,
                                  {.file_size_limit = static_cast<long long>(whole - 1)});
    // By default a write past the limit raises SIGXFSZ, which ends the process. An exit status and
    // the "File too large" message are expected instead, so the program must outlive that signal
    // to reach the second crop.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pmtcrops: tst_0_0.pmt: File too large\npmtcrops: 1 of 2 files written\n");
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"pic", "tst_1_0.pmt"}));
}

// On a terminal, a run of more than a second shows a count of the files
// written, rewritten in place, and ends its line; elsewhere it shows nothing.
TEST(Pmtcrops, ProgressOnATerminalOnly)
{
    if (access("/usr/bin/script", X_OK) != 0)
        GTEST_SKIP() << "no script(1) to give the run a terminal (Debian: bsdutils)";
    scratch_dir dir;
    // A run of some seconds on one thread: the sample's maker at 960 x 600.
    write_file(dir / "pic.DJP", sample_djp_of(960, 600));
    // script takes the command as one string and hands it to a shell, so the words are joined here
    // and not passed as separate arguments. --jobs 1 and 64 x 64 = 4096 crops, the most a run
    // allows, keep it going past the second after which progress appears.
    const std::string command = std::string(PMTCROPS_BINARY) +
                                " --png --jobs 1 --left 0-63 --right 0-63 --directory . pic.DJP";
    // The -e flag hands on the command's own exit status, without which the ASSERT below would not
    // see a failed run. -q keeps script's own messages out of the output, which must start with
    // the progress line. What the command writes to the terminal, standard error included, arrives
    // in r.out.
    const run_result r = run_program("/usr/bin/script", {"-qec", command, "/dev/null"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find('\r'), 0u) << "rewritten in place from the start of the line";
    const std::string final_count = "\rpmtcrops: 4096 of 4096 files\r\n";  // the terminal's CR LF
    // The last count must sit exactly its own length before the end: the line is finished and
    // nothing follows it.
    EXPECT_EQ(r.out.rfind(final_count), r.out.size() - final_count.size()) << r.out;
    // The same run, as long, with standard error no terminal.
    const run_result plain = pmtcrops({"--png", "--jobs", "1", "--left", "0-63", "--right", "0-63",
                                       "--directory", ".", "pic.DJP"},
                                      dir.path);
    // This run writes over the 4096 crops of the first one, so it also shows that existing files
    // are replaced without complaint.
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "") << "not a terminal: no progress";
}

// PNG crops are encoded on several threads and written in order: the files,
// their bytes and the manifest are the same whatever the number of threads; a
// file that fails in the middle is reported in its place, the rest written.
TEST(Pmtcrops, ParallelPngSetIsTheSameAsOneThreads)
{
    scratch_dir dir;
    write_file(dir / "pic.DJP", sample_djp());
    std::filesystem::create_directory(dir / "one");
    std::filesystem::create_directory(dir / "many");
    const std::vector<std::string> set = {"--png", "--left", "0-15", "--right", "0-3"};
    // Both runs share the options in set and differ only in threads and folder. The manifest lies
    // beside the folder and is named after it, so the folders can be compared name by name. The
    // manifests can be compared too, as they list bare file names.
    auto run_with = [&](const char* jobs, const char* folder) {
        std::vector<std::string> args = set;
        args.insert(args.end(), {"--jobs", jobs, "--directory", folder, "--manifest",
                                 std::string(folder) + ".csv", "pic.DJP"});
        return pmtcrops(args, dir.path);
    };
    ASSERT_EQ(run_with("1", "one").status, 0);
    // In writing order, with m fastest over 16 values, this is crop 2 x 16 + 3 + 1 = 36 of 64, so
    // there are finished crops on both sides of it.
    std::filesystem::create_directory(dir / "many/tst_3_2.png");  // fails in the middle
    const run_result many = run_with("8", "many");
    EXPECT_EQ(many.status, 1);
    EXPECT_EQ(many.err, "pmtcrops: many/tst_3_2.png: Is a directory\n"
                        "pmtcrops: 63 of 64 files written, and the manifest of them\n");
    const std::vector<std::string> names = list_dir(dir / "one");
    // Guards the loops below, which would pass without checking anything if the folder were empty.
    ASSERT_EQ(names.size(), 64u);
    for (const std::string& name : names)
        if (name != "tst_3_2.png") {
            EXPECT_TRUE(read_file(dir / ("one/" + name)) == read_file(dir / ("many/" + name)))
                << name;
        }
    // Clears the blocking folder, which remove can do because it is empty. The second run is
    // needed for the manifest as well: the many.csv of the failed run lists 63 files and would not
    // equal one.csv.
    std::filesystem::remove(dir / "many/tst_3_2.png");
    ASSERT_EQ(run_with("8", "many").status, 0);
    EXPECT_EQ(list_dir(dir / "many"), names);
    for (const std::string& name : names)
        EXPECT_TRUE(read_file(dir / ("one/" + name)) == read_file(dir / ("many/" + name))) << name;
    EXPECT_TRUE(read_file(dir / "one.csv") == read_file(dir / "many.csv"));
}

// The GNU forms of an option: an unambiguous abbreviation, "=value", options
// after the name, "--" before a name that starts with "-"; and an ambiguous one.
TEST(Pmtcrops, CommandLineForms)
{
    scratch_dir dir;
    write_file(dir / "pic", djp_of(40, 12));
    write_file(dir / "-pic", djp_of(40, 12));
    // Each accepted form has its own prefix, so its crop cannot be mistaken for that of another
    // case. --pref is clear, while --p could be --prefix or --png and is refused; --png=1 is
    // refused because that option takes no value.
    const struct {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> files;  // besides the two pictures
    } cases[] = {
        {{"--lef", "3", "--righ=4", "--pref", "a", "pic"}, 0, {"a_3_4.pmt"}},
        {{"pic", "--left=2", "--right", "2", "--prefix=b"}, 0, {"b_2_2.pmt"}},
        {{"--left", "1", "--right", "1", "--prefix", "c", "--", "-pic"}, 0, {"c_1_1.pmt"}},
        {{"--left", "1", "--right", "1", "--p", "d", "pic"}, 2, {}},
        {{"--left", "1", "--right", "1", "--png=1", "pic"}, 2, {}},
    };
    for (const auto& c : cases) {
        const run_result r = pmtcrops(c.args, dir.path);
        EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args) << r.err;
        for (const std::string& name : c.files)
            EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    }
    // The two pictures and three crops. The refused forms must have written nothing.
    EXPECT_EQ(list_dir(dir.path).size(), 5u);
    EXPECT_EQ(pmtcrops({"--p", "d", "pic"}, dir.path).err,
              "pmtcrops: ambiguous option --p\nTry 'pmtcrops --help' for more information.\n");
    // The option stands last, so no argument is left to be its value.
    EXPECT_EQ(
        pmtcrops({"pic", "--left"}, dir.path).err,
        "pmtcrops: option --left needs a value\nTry 'pmtcrops --help' for more information.\n");
}

// A manifest is never left to describe files it does not: a run that starts
// removes an earlier one of its name, a run cut short leaves none, and one that
// cannot write it fails and says so in its last line, after every crop.
TEST(Pmtcrops, TheManifestDescribesWhatIsOnDisk)
{
    scratch_dir dir;
    write_file(dir / "pic.DJP", sample_djp());
    // 64 x 64 = 4096 crops, so that the run is still busy when the signal comes. The small run
    // that follows makes the earlier manifest this one has to remove.
    const std::vector<std::string> wide = {"--left",     "0-63",    "--right", "0-63",
                                           "--manifest", "set.csv", "pic.DJP"};
    ASSERT_EQ(pmtcrops({"--manifest", "set.csv", "pic.DJP"}, dir.path).status, 0);
    ASSERT_TRUE(std::filesystem::exists(dir / "set.csv"));
    // A re-run of other rows, interrupted in the middle.
    std::vector<std::string> other_rows = wide;
    // Only the rows change, and a single --top value is not part of a name. The new tst_0_0.pmt
    // therefore replaces the old one under the same name with rows from 1 on, while the earlier
    // manifest still says 5. This is why it has to go before the first crop is written.
    other_rows.insert(other_rows.begin(), {"--top", "1"});
    const child_run run = start_program(PMTCROPS_BINARY, other_rows, dir.path);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The manifest's disappearance is the sign that the run has begun. The deadline keeps a
    // program that never removes it from hanging the suite; the check after the signal then fails
    // instead.
    while (std::filesystem::exists(dir / "set.csv") && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    // Leaves time for some crops to be written, so that the signal falls within the set and not
    // before it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const run_result r = signal_and_wait(run, SIGTERM);
    EXPECT_EQ(r.signal, SIGTERM) << "a whole set is 4,096 files; it should not be done";
    EXPECT_FALSE(std::filesystem::exists(dir / "set.csv")) << "the earlier manifest is left";
    // A manifest that cannot be written: the crops are, and the last line says so.
    std::filesystem::create_directory(dir / "folder.csv");
    // All 64 crops succeed and the status is still 1: a manifest that was asked for and not
    // written is a failure of the run.
    const run_result failed = pmtcrops({"--manifest", "folder.csv", "pic.DJP"}, dir.path);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "pmtcrops: folder.csv: Is a directory\n"
                          "pmtcrops: 64 of 64 files written, and no manifest\n");
}

// An interrupt part-way leaves whole files only, and no temporary file.
TEST(Pmtcrops, InterruptLeavesNoTemporaryFile)
{
    for (const bool png : {false, true}) {
        // A fresh folder for each format, shared by all the signals of that format, so crops left
        // by one run are checked again after the next.
        scratch_dir dir;
        write_file(dir / "pic.DJP", sample_djp());
        for (int sig : ending_signals()) {
            SCOPED_TRACE(testing::Message() << strsignal(sig) << (png ? ", PNG on 8 threads" : ""));
            std::vector<std::string> args = {"--left", "0-63", "--right", "0-63", "pic.DJP"};
            if (png)
                args.insert(args.begin(), {"--png", "--jobs", "8"});
            const child_run run = start_program(PMTCROPS_BINARY, args, dir.path);
            // Once a few files stand, the run is well under way.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (list_dir(dir.path).size() < 4 && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            const run_result r = signal_and_wait(run, sig);
            // The process must be ended by the signal itself and not exit with a status of its
            // own. A run that finished before the signal would fail here as well.
            EXPECT_EQ(r.signal, sig) << "a whole set is 4,096 files; it should not be done";
            for (const std::string& name : list_dir(dir.path)) {
                if (name == "pic.DJP")
                    continue;
                // The offsets are read back from the name because the size expected of the crop
                // follows from them.
                int m = 0, k = 0;
                ASSERT_EQ(
                    std::sscanf(name.c_str(), png ? "tst_%d_%d.png" : "tst_%d_%d.pmt", &m, &k), 2)
                    << "left: " << name;
                // A crop cut short must not stand under its final name. A PMT's length is known
                // beforehand: for 3 and 4 it is 832 + 633 x 393 = 249,601 bytes. A PNG's is not,
                // so it is decoded and its width checked.
                const bytes file = read_file(dir / name);
                if (png)
                    EXPECT_EQ(decode_png(file).width, 640 - m - k) << name;
                else
                    EXPECT_EQ(file.size(), 832u + (640u - m - k) * 393u) << name;
            }
        }
    }
}

// A pool that could start fewer workers than asked (a memory limit that
// leaves room for few threads' stacks) still makes every item once, in
// order, with the workers it has. In a child, with an alarm: a pool that
// waits for a worker it never started ends the child, not the suite.
TEST(PmtcropsDeathTest, FewerWorkersThanAskedStillMakeEveryItemInOrder)
{
    if (address_sanitized)
        GTEST_SKIP() << "AddressSanitizer reserves the address space a limit would cut";
    // The block runs in a child process, so the limit and the alarm do not touch the other tests.
    // VmSize is in KiB; the limit is set 3 x 8 + 4 = 28 MiB above it, room for at most three 8 MiB
    // stacks where 32 workers are asked for. Only an exit with status 0 passes, so a child ended
    // by the alarm fails. _Exit skips the destructors and exit handlers of the copied process.
    EXPECT_EXIT(
        {
            alarm(20);
            // Room for a few 8 MiB stacks beyond what the process has.
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            std::ifstream status("/proc/self/status");
            long long vm_kib = 0;
            for (std::string line; std::getline(status, line);)
                if (line.rfind("VmSize:", 0) == 0)
                    vm_kib = std::stoll(line.substr(7));
            limit.rlim_cur = rlim_t(vm_kib * 1024 + (3 * 8 + 4) * (1 << 20));
            setrlimit(RLIMIT_AS, &limit);
            std::vector<std::size_t> taken;
            run_in_order(
                40, 32,
                [](std::size_t i, std::vector<std::uint8_t>& bytes) {
                    // Marks the item with its own index. One byte is enough for 40 items; from 256
                    // on the marks would repeat.
                    bytes.assign(1, std::uint8_t(i));
                    return failure();
                },
                [&](std::size_t i, const std::vector<std::uint8_t>& bytes, const failure&) {
                    // An item counts only if the bytes handed over are its own, so a mixed-up
                    // buffer leaves fewer than 40 in the list. An item handed over twice makes
                    // more. taken has no lock, so the test relies on this function being called by
                    // one thread at a time.
                    if (bytes.size() == 1 && bytes[0] == std::uint8_t(i))
                        taken.push_back(i);
                });
            bool in_order = taken.size() == 40;
            for (std::size_t i = 0; in_order && i < taken.size(); ++i)
                in_order = taken[i] == i;
            std::_Exit(in_order ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
