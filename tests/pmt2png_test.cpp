// pmt2png run as a process: its PNG files read back with libpng, and its refusals.
#include <png.h>

#include <gtest/gtest.h>

#include "sample/sample_picture.h"
#include "test_support.h"

namespace {

// The values take one byte per pixel for either kind of PNG, so one comparison serves both.
struct decoded {
    bool indexed = false;
    int width = 0, height = 0;
    bytes values;    // palette indices, or grey levels
    bytes colormap;  // RGB triples, for an indexed PNG
};

// Uses libpng's simplified API in its two steps: the first reads the header into image, the second
// decodes into buffers sized from it. A failure in either throws, which GoogleTest reports as a
// failed test.
decoded read_png(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw std::runtime_error("cannot read " + path + ": " + image.message);
    decoded d;
    // Tested before image.format is overwritten below with the format wanted for decoding.
    d.indexed = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    d.width = int(image.width);
    d.height = int(image.height);
    image.format = d.indexed ? PNG_FORMAT_RGB_COLORMAP : PNG_FORMAT_GRAY;
    // The size macros work from image.format, so it has to be set first. At one byte per pixel,
    // 626 x 393 gives 246018 bytes.
    d.values.resize(PNG_IMAGE_SIZE(image));
    d.colormap.resize(d.indexed ? PNG_IMAGE_COLORMAP_SIZE(image) : 0);
    if (!png_image_finish_read(&image, nullptr, d.values.data(), 0,
                               d.indexed ? d.colormap.data() : nullptr))
        throw std::runtime_error("cannot decode " + path + ": " + image.message);
    d.colormap.resize(std::size_t(image.colormap_entries) * 3);
    return d;
}

// Takes x before y, while sample_pixel takes the row first. The bytes run row by row with no
// padding, the layout read_png gets from a row stride of 0.
bytes sample_pixels(int x, int y, int width, int height)
{
    bytes b;
    for (int r = y; r < y + height; ++r)
        for (int c = x; c < x + width; ++c)
            b.push_back(sample_pixel(r, c));
    return b;
}

run_result pmt2png(const std::vector<std::string>& args, const std::string& cwd)
{
    return wait_program(start_program(PMT2PNG_BINARY, args, cwd));
}

TEST(Pmt2png, PicturesBecomeIndexedOrGreyPngs)
{
    scratch_dir dir;
    write_file(dir / "pic.DJP", sample_djp());
    // This run makes the tst_m_k.pmt crops that the table below names as inputs.
    ASSERT_EQ(run_plorvane({"pic"}, dir.path).status, 0);
    // A crop tst_m_k loses m columns on the left and k on the right: tst_3_5 is 640 - 3 - 5 = 632
    // wide. Its 393 rows are rows 5 to 397 of the picture; a DJP file is converted whole.
    const struct {
        std::vector<std::string> args;
        bool indexed;
        int x, y, width, height;
    } cases[] = {
        {{"tst_7_7.pmt", "out.png"}, true, 7, 5, 626, 393},
        {{"tst_0_0.pmt", "out.png"}, true, 0, 5, 640, 393},
        {{"pic.DJP", "out.png"}, true, 0, 0, 640, 400},
        {{"-g", "tst_3_5.pmt", "out.png"}, false, 3, 5, 632, 393},
        {{"-g", "pic.DJP", "out.png"}, false, 0, 0, 640, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const run_result r = pmt2png(c.args, dir.path);
        // Every case writes the same out.png, so a failed run must stop here, or the previous
        // case's file would be read instead.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        const decoded png = read_png(dir / "out.png");
        EXPECT_EQ(png.indexed, c.indexed);
        EXPECT_EQ(png.width, c.width);
        EXPECT_EQ(png.height, c.height);
        // With -g the grey level is the palette index itself, not the brightness of its colour, so
        // the expected bytes are the same.
        EXPECT_TRUE(png.values == sample_pixels(c.x, c.y, c.width, c.height));
        if (c.indexed) {
            EXPECT_TRUE(png.colormap == sample_palette());
        }
    }
}

struct refusal {
    const char* what;
    bytes file;
    std::string message;  // what stderr must say after "pmt2png: in: "
};

// GoogleTest finds this by the argument's type and names a failing case with it instead of dumping
// the struct's bytes.
void PrintTo(const refusal& r, std::ostream* os) { *os << r.what; }

// Width and height go low byte first. pixel_bytes is independent of them, so that a header can
// promise more or fewer pixels than follow; the rest is zero.
bytes pmt_file(int width, int height, std::size_t pixel_bytes)
{
    bytes b = {'P',
               'm',
               8,
               0,
               std::uint8_t(width),
               std::uint8_t(width >> 8),
               std::uint8_t(height),
               std::uint8_t(height >> 8)};
    b.resize(64 + 768 + pixel_bytes, 0);
    return b;
}

// Changes one byte of the sample, then keeps its first keep bytes; offset must lie inside the
// sample.
bytes djp_with(std::size_t offset, std::uint8_t value, std::size_t keep)
{
    bytes b = sample_djp();
    b[offset] = value;
    b.resize(keep);
    return b;
}

class Refusal : public testing::TestWithParam<refusal> {};

TEST_P(Refusal, ClearMessageStatusOneNoOutput)
{
    const refusal& c = GetParam();
    scratch_dir dir;
    // The name has no extension, so only the contents can tell which kind of file it is.
    write_file(dir / "in", c.file);
    const run_result r = pmt2png({"in", "out.png"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pmt2png: in: " + c.message + "\n");
    // Neither out.png nor a temporary file may remain.
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"in"});
}

// A PMT file is 64 + 768 bytes before its pixels, so a 2x2 picture needs 836. A 640x400 DJP file
// needs 780 + 256000 = 256780, and 256779 is one short.
INSTANTIATE_TEST_SUITE_P(
    Table, Refusal,
    testing::Values(
        refusal{"empty", {}, "DJP header cut short (0 bytes)"},
        refusal{"PMT header cut short", pmt_file(2, 2, 0),
                "PMT file of 832 bytes does not fit a 2x2 picture (836 bytes)"},
        refusal{"PMT one byte short", pmt_file(2, 2, 3),
                "PMT file of 835 bytes does not fit a 2x2 picture (836 bytes)"},
        refusal{"PMT one byte long", pmt_file(2, 2, 5),
                "PMT file of 837 bytes does not fit a 2x2 picture (836 bytes)"},
        refusal{"PMT of no width", pmt_file(0, 2, 0), "PMT header gives an empty picture (0x2)"},
        refusal{"PMT magic only", {'P', 'm', 8}, "PMT header cut short (3 bytes)"},
        refusal{"DJP word at offset 10", djp_with(10, 1, 256780),
                "not a PMT file, nor a DJP file of the supported kind"},
        refusal{"DJP pixels cut short", djp_with(0, 0, 256779),
                "DJP file of 256779 bytes does not fit a 640x400 picture (256780 bytes)"}));

TEST(Pmt2png, MissingInputAndUsage)
{
    scratch_dir dir;
    const run_result missing = pmt2png({"none.pmt", "out.png"}, dir.path);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "pmt2png: none.pmt: No such file or directory\n");
    // Too few arguments, an unknown option in the place of -g, and too many names: misuse gives
    // status 2, apart from the 1 of a file that cannot be read.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"one"}, {"-x", "a", "b"}, {"a", "b", "c"}}) {
        const run_result r = pmt2png(args, dir.path);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "usage: pmt2png [-g] INPUT OUTPUT.png\n");
    }
    EXPECT_TRUE(list_dir(dir.path).empty());
}

}  // namespace
