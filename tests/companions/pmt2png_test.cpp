// pmt2png run as a process: its PNG files read back with libpng, and its refusals.
#include <gtest/gtest.h>

#include <filesystem>

#include "png_support.h"
#include "sample/sample_picture.h"
#include "test_support.h"

namespace {

// Runs pmt2png on crops and pictures made from the sample, decodes the PNG it writes and compares
// size, pixels, palette and offset with values computed here from the sample itself. Later tests
// edit the bytes of a DJP before the run, to reach palette scaling and files of the wrong length,
// and a table of broken files checks the refusals. Each test has its own scratch folder, and file
// names are relative to it. Expected pixels are listed row by row, x being the column and y the
// row, while sample_pixel takes the row first.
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
    return run_program(PMT2PNG_BINARY, args, cwd);
}

TEST(Pmt2png, PicturesBecomeIndexedOrGreyPngs)
{
    scratch_dir dir;
    write_file(dir / "pic.DJP", sample_djp());
    // Writes the crops tst_m_k.pmt that the table reads; plorvane takes the picture's name without
    // its extension.
    ASSERT_EQ(run_plorvane({"pic"}, dir.path).status, 0);
    // A crop tst_m_k starts at column m and is 640 - m - k wide: tst_3_5 gives x 3 and width 632.
    // Its rows are 5 to 397 of the source, hence y 5 and height 393. A DJP is the whole picture
    // and carries no offset.
    const struct {
        std::vector<std::string> args;
        bool indexed, offset;
        int x, y, width, height;
    } cases[] = {
        {{"tst_7_7.pmt", "out.png"}, true, true, 7, 5, 626, 393},
        {{"tst_0_0.pmt", "out.png"}, true, true, 0, 5, 640, 393},
        {{"pic.DJP", "out.png"}, true, false, 0, 0, 640, 400},
        {{"-g", "tst_3_5.pmt", "out.png"}, false, true, 3, 5, 632, 393},
        {{"-g", "pic.DJP", "out.png"}, false, false, 0, 0, 640, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const run_result r = pmt2png(c.args, dir.path);
        // Stops the test here, because out.png could still be the picture of the case before.
        ASSERT_EQ(r.status, 0) << r.err;
        // Nothing may be said on either stream, so the note about 6-bit palettes must not appear
        // for the sample's palette.
        EXPECT_EQ(r.out + r.err, "");
        const decoded_png png = decode_png(read_file(dir / "out.png"));
        EXPECT_EQ(png.indexed, c.indexed);
        EXPECT_EQ(png.width, c.width);
        EXPECT_EQ(png.height, c.height);
        // The same values are expected with -g: the grey levels are the palette indices
        // themselves, not the brightness of their colours.
        EXPECT_TRUE(png.values == sample_pixels(c.x, c.y, c.width, c.height));
        if (c.indexed) {
            EXPECT_TRUE(png.colormap == sample_palette());
        }
        // The crop's origin, so that image tools show where it came from.
        EXPECT_EQ(png.has_offset, c.offset);
        if (c.offset) {
            EXPECT_EQ(png.offset_x, c.x);
            EXPECT_EQ(png.offset_y, c.y);
        }
        EXPECT_EQ(png.chunks, 0) << "no time, text or other chunks";
    }
}

// Short options may be combined, in any order.
TEST(Pmt2png, CombinedShortOptions)
{
    scratch_dir dir;
    write_file(dir / "pic.DJP", sample_djp());
    ASSERT_EQ(pmt2png({"-g", "-6", "pic.DJP", "apart.png"}, dir.path).status, 0);
    for (const char* options : {"-6g", "-g6"}) {
        const run_result r = pmt2png({options, "pic.DJP", "together.png"}, dir.path);
        // Both spellings write together.png, so without this check a failed second run could pass
        // on the first run's file.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(read_file(dir / "together.png") == read_file(dir / "apart.png")) << options;
    }
    // A good letter first does not excuse an unknown one after it; wrong usage gives 2, where a
    // bad input file gives 1.
    EXPECT_EQ(pmt2png({"-6x", "pic.DJP", "x.png"}, dir.path).status, 2);
}

TEST(Pmt2png, SameInputSameBytes)
{
    scratch_dir dir;
    write_file(dir / "pic.DJP", sample_djp());
    ASSERT_EQ(pmt2png({"pic.DJP", "a.png"}, dir.path).status, 0);
    ASSERT_EQ(pmt2png({"pic.DJP", "b.png"}, dir.path).status, 0);
    // Whole files are compared, so anything that depends on the time or on the output's name would
    // show.
    EXPECT_TRUE(read_file(dir / "a.png") == read_file(dir / "b.png"));
}

// A palette of 6-bit values: -6 scales it to 8 bits; without -6 a hint says so.
TEST(Pmt2png, SixBitPalette)
{
    scratch_dir dir;
    bytes djp = sample_djp();
    // The palette is the 768 bytes after the 12-byte header, 256 colours of 3 bytes. It gets 0 to
    // 63 over and over, so the largest value is exactly the 6-bit limit.
    for (std::size_t i = 12; i < 780; ++i)
        djp[i] = std::uint8_t((i - 12) % 64);
    write_file(dir / "pic.DJP", djp);

    const run_result scaled = pmt2png({"-6", "pic.DJP", "out.png"}, dir.path);
    ASSERT_EQ(scaled.status, 0);
    EXPECT_EQ(scaled.err, "");
    const decoded_png png = decode_png(read_file(dir / "out.png"));
    ASSERT_EQ(png.colormap.size(), 768u);
    for (std::size_t i = 0; i < 768; ++i) {
        const int v = int(i % 64);
        // Adding 31, half of 63 rounded down, rounds to the nearest: 32 gives 8191 / 63 = 130,
        // where plain division would give 129.
        EXPECT_EQ(png.colormap[i], std::uint8_t((v * 255 + 31) / 63)) << i;
    }
    // Checked against a plain number too, independent of the formula above: full 6-bit brightness
    // must become full 8-bit brightness.
    EXPECT_EQ(png.colormap[63], 255);

    // Without -6 the run still succeeds and the palette is written unscaled, so entry 63 stays 63.
    const run_result hinted = pmt2png({"pic.DJP", "out.png"}, dir.path);
    EXPECT_EQ(hinted.status, 0);
    EXPECT_EQ(hinted.err, "pmt2png: pic.DJP: note: every palette value is at most 63; if the "
                          "palette is 6-bit, -6 shows it at full brightness\n");
    EXPECT_EQ(decode_png(read_file(dir / "out.png")).colormap[63], 63);
}

// -6 on values above 63, which no 6-bit palette holds: full brightness,
// never a value that wrapped past 255.
TEST(Pmt2png, SixBitValuesAbove63AreClamped)
{
    scratch_dir dir;
    bytes djp = sample_djp();
    for (std::size_t i = 12; i < 780; ++i)
        djp[i] = std::uint8_t(64 + (i - 12) % 192);
    write_file(dir / "pic.DJP", djp);
    ASSERT_EQ(pmt2png({"-6", "pic.DJP", "out.png"}, dir.path).status, 0);
    const decoded_png png = decode_png(read_file(dir / "out.png"));
    ASSERT_EQ(png.colormap.size(), 768u);
    for (std::size_t i = 0; i < 768; ++i)
        EXPECT_EQ(png.colormap[i], 255) << i;
}

// A DJP cut short is shown as plorvane reads it: what is missing is 0.
TEST(Pmt2png, ShortDjpIsShownWithTheRestZero)
{
    scratch_dir dir;
    bytes djp = sample_djp();
    // Keeps header, palette and 1000 pixels: row 0 and the first 360 pixels of row 1. Of 640 x 400
    // = 256000 pixels, 255000 are missing, the figure in the note.
    djp.resize(780 + 1000);
    write_file(dir / "short.DJP", djp);
    const run_result r = pmt2png({"short.DJP", "out.png"}, dir.path);
    // A cut-short DJP gets a note, not a refusal, unlike a cut-short PMT in the table below.
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "pmt2png: short.DJP: note: DJP file cut short by 255000 bytes, read as 0\n");
    bytes expected = sample_pixels(0, 0, 640, 400);
    std::fill(expected.begin() + 1000, expected.end(), 0);
    EXPECT_TRUE(decode_png(read_file(dir / "out.png")).values == expected);
}

// Whatever follows a DJP's pixels is not read, however much there is.
TEST(Pmt2png, DjpWithMuchAfterItsPixels)
{
    scratch_dir dir;
    write_file(dir / "pic.DJP", sample_djp());
    // The reference has to be made before the same file is lengthened.
    ASSERT_EQ(pmt2png({"pic.DJP", "plain.png"}, dir.path).status, 0);
    // Grows the file to 100 MiB; the added bytes read as 0.
    std::filesystem::resize_file(dir / "pic.DJP", std::size_t{100} << 20);
    const run_result r = pmt2png({"pic.DJP", "long.png"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(read_file(dir / "long.png") == read_file(dir / "plain.png"));
}

struct refusal {
    const char* what;
    bytes file;
    std::string message;  // what stderr must say after "pmt2png: in: "
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of refusal;
// without it a failing case would be shown as raw bytes.
void PrintTo(const refusal& r, std::ostream* os) { *os << r.what; }

// Builds a PMT whose length need not fit its header: width and height are stored low byte first at
// offsets 4 and 6, and pixel_bytes is chosen apart from them. A 2x2 picture needs 64 + 768 + 4 =
// 836 bytes, so 3 pixel bytes make it one short.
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
    // The rest is 0, the word at offset 10 included. Read as a DJP, such a file has its width at
    // offset 6 and its height at offset 8, which is how a 2x2 PMT of the wrong length becomes
    // "2x0".
    b.resize(64 + 768 + pixel_bytes, 0);
    return b;
}

class Pmt2pngRefusal : public testing::TestWithParam<refusal> {};

TEST_P(Pmt2pngRefusal, ClearMessageStatusOneNoOutput)
{
    const refusal& c = GetParam();
    scratch_dir dir;
    // The name has no extension, so the kind of file can be told from its bytes alone.
    write_file(dir / "in", c.file);
    const run_result r = pmt2png({"in", "out.png"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pmt2png: in: " + c.message + "\n");
    // The input must be the sole entry left: no out.png, not even an empty or partly written one.
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"in"});
}

// A "PMT" of the wrong length is no PMT; read as DJP, its word at offset 10 is
// not 0 only where the header says so.
INSTANTIATE_TEST_SUITE_P(
    Table, Pmt2pngRefusal,
    testing::Values(
        refusal{"empty",
                {},
                "an unknown file, neither PMT nor DJP: shorter than a DJP header (0 bytes)"},
        refusal{"11 bytes", bytes(11, 0),
                "an unknown file, neither PMT nor DJP: shorter than a DJP header (11 bytes)"},
        refusal{"PMT magic only", {'P', 'm', 8}, "a PMT header cut short (3 bytes)"},
        refusal{"PMT of no width", pmt_file(0, 2, 0), "PMT header gives an empty picture (0x2)"},
        refusal{"PMT one byte short", pmt_file(2, 2, 3),
                "a PMT cut short: its header, of size 2x2, calls for 836 bytes, in a file of 835 "
                "bytes"},
        refusal{"PMT one byte too long, so read as DJP", pmt_file(2, 2, 5),
                "DJP header gives an empty picture (2x0)"},
        refusal{"DJP word at offset 10",
                [] {
                    bytes b = sample_djp();
                    // The rest is a valid sample, so this word alone is the reason for the
                    // refusal.
                    b[10] = 1;
                    return b;
                }(),
                "an unknown file, neither PMT nor DJP: the word at offset 10 is not 0"},
        refusal{"PMT of the wrong length, at row 5",
                [] {
                    bytes b = pmt_file(2, 2, 1);
                    // With this word not 0 the file cannot pass as a DJP either; the message must
                    // still be about the short PMT, not about offset 10.
                    b[10] = 5;
                    return b;
                }(),
                "a PMT cut short: its header, of size 2x2, calls for 836 bytes, in a file of 833 "
                "bytes"},
        refusal{"PNG",
                {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13},
                "a PNG file, neither PMT nor DJP (png2djp reads PNG files)"},
        refusal{"DJP of a huge size",
                {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0},
                "DJP header gives a picture too large to show (65535x65535)"}));

TEST(Pmt2png, UnreadableInputAndUsage)
{
    scratch_dir dir;
    // A folder exists but cannot be read as a file, so it must get the system's own reason, as the
    // missing file does.
    std::filesystem::create_directory(dir / "folder");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"none.pmt", "out.png"}, 1, "pmt2png: none.pmt: No such file or directory\n"},
        {{"folder", "out.png"}, 1, "pmt2png: folder: Is a directory\n"},
    };
    for (const auto& c : cases) {
        const run_result r = pmt2png(c.args, dir.path);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
    }
    // Neither run may leave an out.png behind.
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"folder"});
}

}  // namespace
