#include <gtest/gtest.h>

#include <cerrno>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "imagefiles/image_store.h"
#include "imagefiles/output_stream.h"
#include "imagefiles/pmt_writer.h"
#include "on_this_system.h"
#include "pattern_store.h"
#include "system/files.h"
#include "test_support.h"

namespace {

TEST(OutputStream, NumbersGoOutLowByteFirst)
{
    scratch_dir dir;
    const struct {
        const char* what;
        int (*put)(unsigned);
        unsigned value;
        bytes expected;
    } cases[] = {
        {"byte", put_byte, 0x41, {0x41}},
        {"byte, low 8 bits", put_byte, 0x1FF, {0xFF}},
        {"word", put_word, 0x0201, {0x01, 0x02}},
        {"word, low 16 bits", put_word, 0x12345, {0x45, 0x23}},
        {"dword", [](unsigned v) { return put_dword(v); }, 0x04030201, {0x01, 0x02, 0x03, 0x04}},
        {"dword, all bits",
         [](unsigned v) { return put_dword(v); },
         0xFFFFFFFE,
         {0xFE, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        open_output((dir / "n").c_str());
        ASSERT_EQ(write_error, 0);
        EXPECT_EQ(c.put(c.value), 0);
        ASSERT_EQ(close_output(), 0);
        EXPECT_EQ(hex(read_file(dir / "n")), hex(c.expected)) << c.what;
    }
}

// The longest name the stream takes, max_path_length - 1 bytes, goes on to
// the system (here, to a folder that is not there); one byte more is refused
// before it is copied anywhere.
TEST(OutputStream, NamesUpToTheBound)
{
    for (const std::size_t length :
         {std::size_t(max_path_length) - 1, std::size_t(max_path_length)}) {
        // A folder that is not there, folders in it, then a file name longer
        // than the temporary name beside it.
        std::string name = "no-such-folder/";
        while (name.size() + 2 + 100 <= length)
            name += "d/";
        name.resize(length, 'n');
        errno = 0;
        open_output(name.c_str());
        EXPECT_NE(write_error, 0) << length;
        // (Windows refuses the shorter one as it likes.)
        if (!on_windows || length == std::size_t(max_path_length)) {
            EXPECT_EQ(errno, length < std::size_t(max_path_length) ? ENOENT : ENAMETOOLONG)
                << length;
        }
    }
}

TEST(OutputStream, FileAppearsOnlyWhenClosed)
{
    scratch_dir dir;
    write_file(dir / "n", from_string("earlier"));
    open_output((dir / "n").c_str());
    put_bytes("new", 3);
    EXPECT_EQ(read_file(dir / "n"), from_string("earlier"));
    const std::vector<std::string> during = list_dir(dir.path);
    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(during[0].rfind(".plorvane-", 0), 0u) << during[0];  // hidden, no tst_*_*.pmt
    ASSERT_EQ(close_output(), 0);
    EXPECT_EQ(read_file(dir / "n"), from_string("new"));
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"n"});
}

struct crop_case {
    int x, y, width, height;
    std::string first_24;  // the header's fields; the other 40 bytes are zero
};

void PrintTo(const crop_case& c, std::ostream* os)
{
    *os << c.width << "x" << c.height << " at " << c.x << "," << c.y;
}

class CropCase : public testing::TestWithParam<crop_case> {};

TEST_P(CropCase, FileIsHeaderPaletteAndCrop)
{
    const crop_case& c = GetParam();
    fill_pattern_store();
    scratch_dir dir;
    ASSERT_EQ(write_pmt((dir / "c.pmt").c_str(), c.x, c.y, c.width, c.height), PMT_OK);
    const bytes file = read_file(dir / "c.pmt");

    ASSERT_EQ(file.size(), 832u + std::size_t(c.width) * c.height);
    EXPECT_EQ(hex(bytes(file.begin(), file.begin() + 24)), c.first_24);
    EXPECT_EQ(bytes(file.begin() + 24, file.begin() + 64), bytes(40, 0));
    EXPECT_EQ(bytes(file.begin() + 64, file.begin() + 832), pattern_palette());
    EXPECT_EQ(file[832], pattern_pixel(c.y, c.x));
    EXPECT_EQ(file.back(), pattern_pixel(c.y + c.height - 1, c.x + c.width - 1));
    EXPECT_TRUE(file ==
                expected_pmt(pattern_palette(), pattern_pixel, c.x, c.y, c.width, c.height));
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"c.pmt"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, CropCase,
    testing::Values(
        crop_case{0, 5, 640, 393,
                  "50 6D 08 00 80 02 89 01 00 00 05 00 00 00 00 00 01 00 01 00 00 00 00 00"},
        crop_case{7, 5, 626, 393,
                  "50 6D 08 00 72 02 89 01 07 00 05 00 00 00 00 00 01 00 01 00 00 00 00 00"},
        crop_case{3, 5, 632, 393,
                  "50 6D 08 00 78 02 89 01 03 00 05 00 00 00 00 00 01 00 01 00 00 00 00 00"},
        crop_case{0, 0, 640, 400,
                  "50 6D 08 00 80 02 90 01 00 00 00 00 00 00 00 00 01 00 01 00 00 00 00 00"},
        crop_case{639, 399, 1, 1,
                  "50 6D 08 00 01 00 01 00 7F 02 8F 01 00 00 00 00 01 00 01 00 00 00 00 00"}));

// A crop that does not lie inside the picture is a caller's fault, caught where
// assertions are on (the sanitized builds).
TEST(PmtWriterDeathTest, CropOutsideThePictureIsRefused)
{
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are off in this build";
#else
    scratch_dir dir;
    const std::string name = dir / "c.pmt";
    const struct {
        int x, y, width, height;
    } cases[] = {{1, 5, 640, 393}, {0, 8, 640, 393}, {-1, 5, 10, 10}, {0, 0, 0, 1}};
    for (const auto& c : cases)
        EXPECT_DEATH(write_pmt(name.c_str(), c.x, c.y, c.width, c.height), "")
            << c.x << "," << c.y << " " << c.width << "x" << c.height;
#endif
}

// A file that cannot be created leaves nothing, and the next file starts clean.
TEST(PmtWriter, CannotCreateLeavesNothingAndDoesNotCarryOver)
{
    fill_pattern_store();
    scratch_dir dir;
    EXPECT_EQ(write_pmt((dir / "no/such/dir/c.pmt").c_str(), 0, 5, 640, 393), PMT_CANNOT_CREATE);
    EXPECT_NE(write_error, 0);
    EXPECT_TRUE(list_dir(dir.path).empty());
    open_output((dir / "c.pmt").c_str());
    EXPECT_EQ(write_error, 0);
    EXPECT_EQ(close_output(), 0);
}

// The last step, the rename, can fail too: then nothing is left but what was there.
TEST(PmtWriter, FailedRenameIsAWriteFailure)
{
    fill_pattern_store();
    scratch_dir dir;
    std::filesystem::create_directory(dir / "c.pmt");
    EXPECT_EQ(write_pmt((dir / "c.pmt").c_str(), 0, 5, 640, 393), PMT_WRITE_FAILED);
    EXPECT_NE(write_error, 0);
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"c.pmt"});
    EXPECT_TRUE(std::filesystem::is_directory(dir / "c.pmt"));
}

}  // namespace
