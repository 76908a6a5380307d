// png2djp: PNGs of every colour type and depth it takes, made here with libpng,
// each turned into the DJP expected byte for byte; and its refusals.
#include <gtest/gtest.h>

#include <chrono>

#include "companions/png2djp/png_to_djp.h"
#include "png_support.h"
#include "test_support.h"

namespace {

// Every position gets a value of its own, as far as depth bits allow.
unsigned pattern(int row, int col, int depth)
{
    // Going one column right adds 13, or 14 where a group of eight begins, and one row down adds
    // 7. Row 1, column 10 gives 7 + 130 + 1 = 138, of which 4 bits keep 10. At 1 bit the step of
    // 14 vanishes, so columns 7 and 8 are equal there.
    const unsigned v = unsigned(row * 7 + col * 13 + (col >> 3));
    return depth >= 8 ? v & 0xFF : v & ((1u << depth) - 1);
}

bytes palette_of(int entries)
{
    // The first channel alone keeps up to 256 entries distinct, while the second wraps from entry
    // 86 on. Each channel has its own formula, so channels in the wrong order would show.
    bytes p;
    for (int i = 0; i < entries; ++i) {
        p.push_back(std::uint8_t(255 - i));
        p.push_back(std::uint8_t(i * 3));
        p.push_back(std::uint8_t(i ^ 0x5A));
    }
    return p;
}

// The DJP that values and palette must give: six zero bytes, 640, 400, zero.
bytes expected_djp(const bytes& palette, int depth)
{
    return make_djp(
        palette, [depth](int r, int c) { return std::uint8_t(pattern(r, c, depth)); }, 640, 400);
}

bytes grey_palette(int depth)
{
    // Callers pass the depth of the values after conversion, so 16-bit grey arrives here as 8.
    const int levels = depth >= 8 ? 256 : 1 << depth;
    bytes p;
    // The levels spread evenly from black to white, three equal bytes each: 2 bits give 0, 85, 170
    // and 255.
    for (int i = 0; i < levels; ++i)
        p.insert(p.end(), 3, std::uint8_t(i * 255 / (levels - 1)));
    return p;
}

struct conversion_case {
    const char* what;
    int colour, depth;
    bool interlaced;
    bool with_trns;
    // Not the same as with_trns: grey with alpha has no tRNS chunk, yet its alpha is dropped and
    // must be noted.
    bool expect_note;
};

// Found by GoogleTest, which then prints the case by its name and not as raw bytes.
void PrintTo(const conversion_case& c, std::ostream* os) { *os << c.what; }

class Png2djpConversion : public testing::TestWithParam<conversion_case> {};

TEST_P(Png2djpConversion, KeepsEveryValue)
{
    const conversion_case& c = GetParam();
    // A 16-bit picture ends up with 8-bit values; the other depths keep theirs.
    const int value_depth = c.depth == 16 ? 8 : c.depth;
    png_plan plan;
    plan.colour = c.colour;
    plan.depth = c.depth;
    plan.interlaced = c.interlaced;
    bytes palette;
    if (c.colour == PNG_COLOR_TYPE_PALETTE) {
        // Fewer entries than the depth allows for 8 bits: the rest of the palette is 0.
        palette = palette_of(c.depth == 8 ? 200 : 1 << c.depth);
        plan.palette = palette;
        if (c.with_trns)
            plan.transparency = {0, 128, 255};
    } else {
        palette = grey_palette(value_depth);
        if (c.with_trns)
            plan.transparency = {0, 1};
    }
    const int depth = value_depth;
    // The 8-bit palette has 200 entries, so its values are taken modulo 200 to keep every index
    // inside it. The smaller palettes are full and need no such limit.
    const bool palette8 = c.colour == PNG_COLOR_TYPE_PALETTE && c.depth == 8;
    auto value = [depth, palette8](int r, int col) {
        return palette8 ? pattern(r, col, 8) % 200 : pattern(r, col, depth);
    };
    plan.sample = [&](int r, int col, int channel) -> unsigned {
        // Channel 1 is asked for only where there is an alpha channel. It varies from pixel to
        // pixel, so alpha bytes that slipped into the output would spoil the comparison.
        if (channel == 1)
            return (r + col) & 0xFF;  // alpha, dropped
        // Times 257 puts the same byte in both halves, as 0x12 becomes 0x1212. Scaling that back
        // to 8 bits gives exactly 0x12, so the 16-bit cases can expect the plain 8-bit values.
        return c.depth == 16 ? value(r, col) * 257 : value(r, col);
    };

    const bytes png = make_png(plan);
    const djp_result result = png_to_djp(png.data(), png.size());
    ASSERT_EQ(result.error.reason, "");
    bytes expected = expected_djp(palette, depth);
    // expected_djp fills in the pattern without the modulo, so the pixels are written again from
    // value(). Byte 1421 is pixel 641, which is row 1, column 1.
    if (palette8)
        for (std::size_t i = 780; i < expected.size(); ++i)
            expected[i] = std::uint8_t(value(int((i - 780) / 640), int((i - 780) % 640)));
    EXPECT_EQ(result.file.size(), expected.size());
    EXPECT_TRUE(result.file == expected);
    // The size again has its low bytes first: 80 02 is 0x0280, or 640, and 90 01 is 0x0190, or
    // 400.
    EXPECT_EQ(hex(bytes(result.file.begin(), result.file.begin() + 12)),
              "44 4A 50 00 00 00 80 02 90 01 00 00");
    // Other notes say where the picture cannot show a fault (a 1-bit one has such places).
    const auto dropped =
        std::find(result.notes.begin(), result.notes.end(), "transparency dropped (DJP has none)");
    // Checked both ways: the note must be there when transparency was lost and must be absent when
    // there was none.
    EXPECT_EQ(dropped != result.notes.end(), c.expect_note);
}

// Depths below 8 pack several pixels into a byte and interlacing delivers the picture in seven
// passes, so the table mixes the two.
INSTANTIATE_TEST_SUITE_P(
    Table, Png2djpConversion,
    testing::Values(
        conversion_case{"indexed 8 bits", PNG_COLOR_TYPE_PALETTE, 8, false, false, false},
        conversion_case{"indexed 8 bits, interlaced", PNG_COLOR_TYPE_PALETTE, 8, true, false,
                        false},
        conversion_case{"indexed 4 bits", PNG_COLOR_TYPE_PALETTE, 4, false, false, false},
        conversion_case{"indexed 4 bits, interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, false,
                        false},
        conversion_case{"indexed 2 bits", PNG_COLOR_TYPE_PALETTE, 2, false, false, false},
        conversion_case{"indexed 1 bit, interlaced", PNG_COLOR_TYPE_PALETTE, 1, true, false, false},
        conversion_case{"indexed with tRNS", PNG_COLOR_TYPE_PALETTE, 8, false, true, true},
        conversion_case{"grey 1 bit", PNG_COLOR_TYPE_GRAY, 1, false, false, false},
        conversion_case{"grey 2 bits", PNG_COLOR_TYPE_GRAY, 2, false, false, false},
        conversion_case{"grey 4 bits, interlaced", PNG_COLOR_TYPE_GRAY, 4, true, false, false},
        conversion_case{"grey 8 bits", PNG_COLOR_TYPE_GRAY, 8, false, false, false},
        conversion_case{"grey 16 bits, scaled", PNG_COLOR_TYPE_GRAY, 16, false, false, false},
        conversion_case{"grey with tRNS", PNG_COLOR_TYPE_GRAY, 8, false, true, true},
        conversion_case{"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false, true},
        conversion_case{"grey and alpha, 16 bits", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, false,
                        true}));

// 16-bit grey is scaled to 8 bits with rounding, not cut to its high byte: the
// values here are not multiples of 257, where the two would agree.
TEST(Png2djp, SixteenBitGreyIsRounded)
{
    png_plan plan;
    plan.colour = PNG_COLOR_TYPE_GRAY;
    plan.depth = 16;
    // The factor 97 is odd, so 65536 pixels in a row run through every 16-bit value once; the
    // 256,000 pixels here cover them all.
    auto value = [](int r, int c) { return unsigned(r * 640 + c) * 97u & 0xFFFF; };
    plan.sample = [&](int r, int c, int) { return value(r, c); };
    const bytes png = make_png(plan);
    const djp_result result = png_to_djp(png.data(), png.size());
    ASSERT_EQ(result.error.reason, "");
    int rounded_up = 0;
    for (int r = 0; r < 400; ++r)
        for (int c = 0; c < 640; ++c) {
            const unsigned v = value(r, c);
            // Adding half the divisor before dividing rounds to the nearest. For 200 it gives
            // (51000 + 32767) / 65535 = 1, where the high byte is 0.
            const auto want = std::uint8_t((v * 255 + 32767) / 65535);
            ASSERT_EQ(result.file[780 + std::size_t(r) * 640 + std::size_t(c)], want)
                << "value " << v << " at " << r << ", " << c;
            // Counts each pixel where rounding and the high byte disagree, in either direction:
            // 65280 rounds to 254 though its high byte is 255.
            rounded_up += want != (v >> 8);
        }
    EXPECT_GT(rounded_up, 1000) << "the values must tell rounding from truncation";
}

// Small files that declare huge work: compressed data running on after the
// picture, and text chunks that inflate to gigabytes. Each is converted, its
// pixels right, within a second.
TEST(Png2djp, HostileInputsAreDoneWithinASecond)
{
    const struct {
        const char* what;
        bytes png;
    } cases[] = {
        {"60 GiB of zeros after the last row", png_with_trailing_zeros(60 * 1024)},
        {"1,000 zTXt chunks of 7 MiB", png_with_text_bombs(1000, 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The file itself stays within 64 MiB, so the time measured is not that of reading a giant
        // input.
        ASSERT_LE(c.png.size(), std::size_t{64} << 20);
        // The clock starts after the inputs are built, so only the conversion is timed, and a
        // steady clock is not upset by changes to the system time.
        const auto start = std::chrono::steady_clock::now();
        const djp_result result = png_to_djp(c.png.data(), c.png.size());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result.error.reason, "");
        ASSERT_EQ(result.file.size(), 780u + 640 * 400);
        // Every 997th pixel is enough to see that the picture is right, and as 997 is no multiple
        // of 640 the columns keep changing. Pixel 997 is row 1, column 357, so it must hold 358
        // modulo 256, or 102.
        for (std::size_t i = 0; i < 640 * 400; i += 997)
            ASSERT_EQ(result.file[780 + i], std::uint8_t(i / 640 + i % 640)) << i;
        // The address sanitizer slows the code down, so its builds get five seconds.
        EXPECT_LT(took.count(), address_sanitized ? 5.0 : 1.0) << c.png.size() << " bytes";
    }
}

// A valid indexed PNG of the given size.
bytes indexed_png(int width, int height)
{
    png_plan plan;
    plan.width = width;
    plan.height = height;
    plan.palette = palette_of(256);
    plan.sample = [](int r, int c, int) { return pattern(r, c, 8); };
    return make_png(plan);
}

bytes truecolour_png(int colour)
{
    png_plan plan;
    plan.colour = colour;
    // Each channel reads the pattern one column further on, so red, green and blue differ at every
    // pixel and the picture cannot pass for grey.
    plan.sample = [](int r, int c, int ch) { return pattern(r, c + ch, 8); };
    return make_png(plan);
}

// The first IDAT's CRC, spoiled.
bytes with_bad_crc()
{
    bytes png = indexed_png(640, 400);
    // Walks the chunks that follow the 8-byte signature. A chunk is a length, a type, the data and
    // a CRC; the loop condition keeps the length and type inside the file.
    for (std::size_t i = 8; i + 8 < png.size();) {
        // PNG stores lengths with the high byte first.
        const std::size_t length =
            std::size_t(png[i]) << 24 | png[i + 1] << 16 | png[i + 2] << 8 | png[i + 3];
        if (std::string(png.begin() + long(i) + 4, png.begin() + long(i) + 8) == "IDAT") {
            // The CRC lies right after the data. Flipping all bits of its first byte is sure to
            // make it wrong, while the data stays intact.
            png[i + 8 + length] ^= 0xFF;
            return png;
        }
        // 4 bytes each of length, type and CRC come on top of the data.
        i += 12 + length;
    }
    // Stops here, since returning the file unspoiled would leave the refusal test with a valid
    // picture.
    throw std::runtime_error("no IDAT");
}

// A PNG that stops right after its header and the start of its pixel data.
bytes cut_png(int width, int height)
{
    png_plan plan;
    plan.width = width;
    plan.height = height;
    plan.palette = palette_of(256);
    // A size of a million by a million can be declared this way without producing its pixels.
    plan.header_only = true;
    return make_png(plan);
}

struct refusal_case {
    const char* what;
    bytes file;
    // Where it ends in a newline it fixes the rest of the line as well; the others leave the end
    // open, as for the details libpng adds.
    std::string reason;  // the start of what follows "png2djp: in.png: "
};

void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.what; }

class Png2djpRefusal : public testing::TestWithParam<refusal_case> {};

// Status 1, the reason on stderr, and no output file.
TEST_P(Png2djpRefusal, ClearReasonAndNoOutput)
{
    const refusal_case& c = GetParam();
    scratch_dir dir;
    write_file(dir / "in.png", c.file);
    const run_result r = run_program(PNG2DJP_BINARY, {"in.png", "out.DJP"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // stderr begins with the text.
    EXPECT_EQ(r.err.rfind("png2djp: in.png: " + c.reason, 0), 0u) << r.err;
    // The first newline is also the last character. An empty stderr would satisfy this too, but
    // the line above rules that out.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    // The input is alone in the directory, so not even a partial output was left.
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"in.png"});
}

const std::string reduce = "a truecolour picture; reduce it to 256 colours first";

INSTANTIATE_TEST_SUITE_P(
    Table, Png2djpRefusal,
    testing::Values(refusal_case{"RGB", truecolour_png(PNG_COLOR_TYPE_RGB), reduce},
                    refusal_case{"RGBA", truecolour_png(PNG_COLOR_TYPE_RGB_ALPHA), reduce},
                    refusal_case{"320 x 200", indexed_png(320, 200),
                                 "the picture is 320x200; plorvane needs 640x400\n"},
                    refusal_case{"640 x 401", indexed_png(640, 401),
                                 "the picture is 640x401; plorvane needs 640x400\n"},
                    refusal_case{"a huge declared size", cut_png(1000000, 1000000),
                                 "the picture is 1000000x1000000; plorvane needs 640x400\n"},
                    refusal_case{"a size past libpng's limits", cut_png(0x7FFFFFFF, 1),
                                 "not a readable PNG file: "},
                    refusal_case{"not a PNG", from_string("GIF89a and more"), "not a PNG file\n"},
                    refusal_case{"empty", {}, "not a PNG file\n"},
                    refusal_case{"bad CRC", with_bad_crc(),
                                 "not a readable PNG file: IDAT: CRC error"},
                    refusal_case{"cut short",
                                 [] {
                                     bytes b = indexed_png(640, 400);
                                     b.resize(b.size() / 2);
                                     return b;
                                 }(),
                                 "not a readable PNG file: file cut short"},
                    refusal_case{"640 x 400, then almost nothing", cut_png(640, 400),
                                 "not a readable PNG file: file cut short"}));

TEST(Png2djp, StandardInputAndOutput)
{
    scratch_dir dir;
    const bytes png = indexed_png(640, 400);
    write_file(dir / "in.png", png);
    const run_result to_file =
        run_program(PNG2DJP_BINARY, {"-", "out.DJP"}, dir.path, {.input = dir / "in.png"});
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    const run_result to_stdout = run_program(PNG2DJP_BINARY, {"in.png", "-"}, dir.path);
    ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
    // The library's own result serves as the reference: the tests above check the conversion, and
    // this one checks that both streams carry it unchanged.
    const bytes expected = png_to_djp(png.data(), png.size()).file;
    EXPECT_TRUE(read_file(dir / "out.DJP") == expected);
    EXPECT_TRUE(from_string(to_stdout.out) == expected);
}

// What png2djp writes, plorvane takes.
TEST(Png2djp, OutputIsWhatPlorvaneReads)
{
    scratch_dir dir;
    write_file(dir / "in.png", indexed_png(640, 400));
    ASSERT_EQ(run_program(PNG2DJP_BINARY, {"in.png", "pic.DJP"}, dir.path).status, 0);
    // The picture is named without its .DJP ending.
    const run_result r = run_plorvane({"pic"}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    auto pixel = [](int row, int col) { return std::uint8_t(pattern(row, col, 8)); };
    // The crop has 7 columns cut at each side, 5 rows above and 2 below: 640 - 14 = 626 by 400 - 7
    // = 393.
    EXPECT_TRUE(read_file(dir / "tst_7_7.pmt") ==
                expected_pmt(palette_of(256), pixel, 7, 5, 626, 393));
}

}  // namespace
