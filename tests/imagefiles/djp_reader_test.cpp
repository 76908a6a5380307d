/*
 * Feeds read_djp whole, spoiled, shortened and failing files and checks the status it returns and
 * what it leaves in the global palette and pixels. Most tests go through read_bytes, which resets
 * both arrays, writes the bytes to a scratch file and reads that back. The arrays keep their
 * contents after the call, so a test can compare them with the file it built. Read errors need a
 * stream that fails on demand, so that test calls read_djp directly.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "imagefiles/djp_reader.h"
#include "imagefiles/image_store.h"
#include "sample/sample_picture.h"
#include "test_support.h"

namespace {

constexpr std::size_t picture_bytes = 640 * 400;
// The header takes 12 bytes and the palette 768, so pixels start at byte 780 and a full file has
// 780 + 256000 = 256780 bytes.
constexpr std::size_t full_size = djp_header_size + palette_size + picture_bytes;

// Reads file as the tool would right after start-up: palette still zero, pixels
// cleared over earlier rubbish.
djp_status read_bytes(const bytes& file)
{
    std::memset(palette, 0, sizeof palette);
    std::memset(pixels, 0xAA, sizeof pixels);
    // Must follow the 0xAA fill and precede the read: the tests of short files expect zeros
    // wherever the file supplied nothing.
    clear_image();
    const scratch_dir dir;
    write_file(dir / "in", file);
    std::FILE* in = std::fopen((dir / "in").c_str(), "rb");
    // A throw, because gtest's ASSERT macros work only in functions returning void.
    if (!in)
        throw std::runtime_error("cannot open the test file");
    const djp_status status = read_djp(in);
    std::fclose(in);
    return status;
}

struct header_case {
    const char* what;
    int offset;        // 16-bit field to spoil, or -1
    unsigned value;    // its new value, stored little-endian
    std::size_t keep;  // bytes of the file kept
    djp_status expected;
};

// gtest finds this by argument-dependent lookup and prints the case's name instead of the struct's
// raw bytes.
void PrintTo(const header_case& c, std::ostream* os) { *os << c.what; }

// Each row spoils one field or cuts the file. A width of 640 is 0x0280, so 0x8280 differs only in
// its top bit and 0x100 at offset 10 only in the high byte: both bytes of a field must count. The
// last rows mark the boundary: 11 bytes are too few, the 12 of the header are enough.
const header_case header_cases[] = {
    {"valid", -1, 0, full_size, DJP_LOADED},
    {"anything in the leading bytes", 0, 0xFFFF, full_size, DJP_LOADED},
    {"word 1 at offset 10", 10, 1, full_size, DJP_UNSUPPORTED},
    {"word 0x100 at offset 10", 10, 0x100, full_size, DJP_UNSUPPORTED},
    {"width 320", 6, 320, full_size, DJP_BAD_SIZE},
    {"width 641", 6, 641, full_size, DJP_BAD_SIZE},
    {"width with a stray high bit", 6, 0x8280, full_size, DJP_BAD_SIZE},
    {"height 480", 8, 480, full_size, DJP_BAD_SIZE},
    {"height 0", 8, 0, full_size, DJP_BAD_SIZE},
    {"width and height swapped", 6, 400, full_size, DJP_BAD_SIZE},
    {"empty file", -1, 0, 0, DJP_UNSUPPORTED},
    {"5-byte file", -1, 0, 5, DJP_UNSUPPORTED},
    {"10-byte file", -1, 0, 10, DJP_UNSUPPORTED},
    {"11-byte file", -1, 0, 11, DJP_UNSUPPORTED},
    {"header alone", -1, 0, 12, DJP_LOADED},
};

class HeaderCase : public testing::TestWithParam<header_case> {};

TEST_P(HeaderCase, Outcome)
{
    const header_case& c = GetParam();
    bytes file = sample_djp();
    if (c.offset >= 0) {
        // Low byte first: a width of 320, 0x0140, puts 0x40 at offset 6 and 0x01 at offset 7.
        file[std::size_t(c.offset)] = std::uint8_t(c.value & 0xFF);
        file[std::size_t(c.offset) + 1] = std::uint8_t(c.value >> 8);
    }
    file.resize(c.keep);
    EXPECT_EQ(read_bytes(file), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, HeaderCase, testing::ValuesIn(header_cases));

// The file has both faults at once, so the status reveals which check comes first.
TEST(DjpReader, ZeroWordIsTestedBeforeTheSize)
{
    bytes file = sample_djp();
    file[6] = 0x40;  // width 0x0240
    file[10] = 1;    // and a non-zero word
    EXPECT_EQ(read_bytes(file), DJP_UNSUPPORTED);
}

TEST(DjpReader, MessagesAreExactBytes)
{
    const struct {
        djp_status status;
        bytes expected;
    } cases[] = {
        {DJP_LOADED, {}},
        {DJP_OPEN_FAILED, from_string("file open error\n")},
        {DJP_UNSUPPORTED,
         {0x96, 0xA2, 0x91, 0xCE, 0x89, 0x9E, 0x82, 0xCC, 0x44, 0x4A, 0x50, 0x82, 0xBE, 0x82, 0xED,
          0x0A}},
        {DJP_BAD_SIZE, {0x82, 0xB2, 0x82, 0xDF, 0x82, 0xF1, 0x2C, 0x36, 0x34, 0x30, 0x78, 0x34,
                        0x30, 0x30, 0x89, 0xE6, 0x91, 0x9C, 0x88, 0xC8, 0x8A, 0x4F, 0x82, 0xCD,
                        0x96, 0xA2, 0x91, 0xCE, 0x89, 0x9E, 0x82, 0xC8, 0x82, 0xCC, 0x0A}},
        {DJP_READ_FAILED, from_string("file read error\n")},
    };
    // Compared as hex so that a mismatch prints readably, since some messages hold bytes outside
    // ASCII.
    for (const auto& c : cases)
        EXPECT_EQ(hex(from_string(djp_message(c.status))), hex(c.expected)) << c.status;
}

TEST(DjpReader, FullFileFillsTheStoreAndLeavesSpareRowsZero)
{
    bytes file = sample_djp();
    // The store has room beyond the picture, so a reader that went on past row 399 would leave
    // 0xEE in the spare rows checked below.
    file.insert(file.end(), 100, 0xEE);  // bytes past the picture are not read
    ASSERT_EQ(read_bytes(file), DJP_LOADED);
    EXPECT_EQ(0, std::memcmp(palette, file.data() + 12, palette_size));
    EXPECT_EQ(0, std::memcmp(pixels, file.data() + 780, picture_bytes));
    const bytes spare(pixels + picture_bytes, pixels + plane_size);
    EXPECT_EQ(spare, bytes(plane_size - picture_bytes, 0));
}

// A file that ends early loads silently; what it lacks stays zero.
TEST(DjpReader, ShortFilesLoadWithTheRestZero)
{
    const bytes full = sample_djp();
    const struct {
        std::size_t keep;
        std::size_t palette_bytes;  // palette bytes that come from the file
        std::size_t pixel_bytes;    // pixel bytes that come from the file
    } cases[] = {
        {12 + 100, 100, 0},
        {780, 768, 0},
        {780 + 1000, 768, 1000},  // row 0 and the first 360 pixels of row 1
        {full_size - 1, 768, picture_bytes - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keep);
        // For keep = 1780 the file holds the header, all 768 palette bytes and 1000 pixels; the
        // expected arrays are built from those parts and padded with zeros to full size.
        ASSERT_EQ(read_bytes(bytes(full.begin(), full.begin() + long(c.keep))), DJP_LOADED);
        bytes want_palette(full.begin() + 12, full.begin() + 12 + long(c.palette_bytes));
        want_palette.resize(palette_size, 0);
        bytes want_pixels(full.begin() + 780, full.begin() + 780 + long(c.pixel_bytes));
        want_pixels.resize(plane_size, 0);
        EXPECT_TRUE(bytes(palette, palette + palette_size) == want_palette);
        EXPECT_TRUE(bytes(pixels, pixels + plane_size) == want_pixels);
    }
}

TEST(ImageStore, ClearImageClearsAllRowsAndKeepsThePalette)
{
    std::memset(pixels, 0x5A, sizeof pixels);
    // A non-zero fill, so that a clear reaching into the palette would show.
    std::memset(palette, 0x33, sizeof palette);
    clear_image();
    EXPECT_TRUE(bytes(pixels, pixels + plane_size) == bytes(plane_size, 0));
    EXPECT_TRUE(bytes(palette, palette + palette_size) == bytes(palette_size, 0x33));
}

#ifdef __GLIBC__  // read errors are injected through glibc's custom streams

// A stream that serves the sample file and reports a read error from byte fail_at on.
struct failing_source {
    bytes data;
    std::size_t pos;
    std::size_t fail_at;
};

// Read callback for fopencookie: returns the number of bytes delivered, 0 at the end of the data,
// or -1 with errno set for an error.
ssize_t failing_read(void* cookie, char* buf, std::size_t size)
{
    auto* s = static_cast<failing_source*>(cookie);
    if (s->pos >= s->fail_at) {
        errno = EIO;
        return -1;
    }
    // Stops short at fail_at so that the bytes before it still arrive; the error comes on the next
    // call. With fail_at 400, a large first request gets 400 bytes and the second gets -1.
    const std::size_t n = std::min(size, std::min(s->fail_at, s->data.size()) - s->pos);
    std::memcpy(buf, s->data.data() + s->pos, n);
    s->pos += n;
    return ssize_t(n);
}

TEST(DjpReader, ReadErrors)
{
    // The status changes between 11 and 12, where the header is complete. 400 falls inside the
    // palette, 780 is the first pixel, and 5780 lies within the pixels.
    const struct {
        std::size_t fail_at;
        djp_status expected;
    } cases[] = {
        {0, DJP_UNSUPPORTED},  // a read error in the header is seen as a header cut short
        {6, DJP_UNSUPPORTED},   {11, DJP_UNSUPPORTED},  {12, DJP_READ_FAILED},
        {400, DJP_READ_FAILED}, {780, DJP_READ_FAILED}, {780 + 5000, DJP_READ_FAILED},
    };
    for (const auto& c : cases) {
        failing_source source{sample_djp(), 0, c.fail_at};
        // The stream keeps only a pointer to source, which must therefore outlive the fclose
        // below.
        std::FILE* in = fopencookie(&source, "rb", {failing_read, nullptr, nullptr, nullptr});
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(read_djp(in), c.expected) << "read error at byte " << c.fail_at;
        std::fclose(in);
    }
}

#endif  // __GLIBC__

}  // namespace
