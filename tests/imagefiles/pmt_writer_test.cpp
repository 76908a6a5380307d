#include <sys/stat.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "imagefiles/image_store.h"
#include "imagefiles/output_stream.h"
#include "imagefiles/pmt_writer.h"
#include "on_this_system.h"
#include "system/files.h"
#include "test_support.h"

namespace {

// A store in which every position has its own value, as far as a byte allows.
std::uint8_t pattern_pixel(int row, int col)
{
    return std::uint8_t(row * 7 + col * 13 + (col >> 3));
}

bytes pattern_palette()
{
    bytes p(palette_size);
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = std::uint8_t(255 - i * 3);
    return p;
}

void fill_pattern_store()
{
    const bytes p = pattern_palette();
    std::memcpy(palette, p.data(), palette_size);
    clear_image();
    for (int r = 0; r < image_height; ++r)
        for (int c = 0; c < image_width; ++c)
            pixels[r * image_width + c] = pattern_pixel(r, c);
}

#ifndef _WIN32

// Lowers RLIMIT_FSIZE for this process while in scope, with SIGXFSZ ignored, so
// that writes past the limit fail with EFBIG instead of killing the test.
struct file_size_limit {
    rlimit saved{};
    void (*saved_handler)(int);
    explicit file_size_limit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        saved_handler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered{bytes, saved.rlim_max};
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~file_size_limit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, saved_handler);
    }
};

#endif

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

// Every put says the stream's error as it comes: here each kind of put
// fills the buffer to its end and then overflows it into a file that may not
// grow, and the put that overflows it says so.
TEST(OutputStream, EveryPutReportsTheStreamsError)
{
#ifdef _WIN32
    GTEST_SKIP() << "no RLIMIT_FSIZE on Windows";
#else
    scratch_dir dir;
    const std::vector<char> filler(output_buffer_bytes - 1, 'f');
    const struct {
        const char* what;
        int (*put)();
    } puts[] = {
        {"put_byte", [] { return put_byte(1); }},
        {"put_word", [] { return put_word(1); }},
        {"put_dword", [] { return put_dword(1); }},
        {"put_bytes", [] { return put_bytes("1", 1); }},
    };
    for (const auto& p : puts) {
        SCOPED_TRACE(p.what);
        open_output((dir / "n").c_str());
        {
            file_size_limit lowered(0);
            ASSERT_EQ(put_bytes(filler.data(), filler.size()), 0) << "buffered, not written";
            int puts_made = 0;
            while (puts_made < 2 && p.put() == 0)
                ++puts_made;
            EXPECT_LT(puts_made, 2) << "two puts past the buffer's end, neither said it";
            EXPECT_NE(write_error, 0);
        }
        EXPECT_NE(close_output(), 0);
        EXPECT_TRUE(list_dir(dir.path).empty());
    }
#endif
}

// The longest name the stream takes, max_path_length - 1 bytes, goes on to
// the system (here, to a folder that is not there); one byte more is refused
// before it is copied anywhere.
TEST(OutputStream, NamesUpToTheBound)
{
    for (const std::size_t length :
         {std::size_t(max_path_length) - 1, std::size_t(max_path_length)}) {
        // Folders, then a file name longer than the temporary name beside it.
        std::string name;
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

#ifndef _WIN32
// An interrupt removes the temporary file this process made, and only it: one
// of its name left by an earlier process of the same id stays. The interrupt
// comes as the file is made (pending, it arrives as the interrupts held over
// the create are let go); in a child, which dies of it.
TEST(OutputStreamDeathTest, AnInterruptRemovesOnlyTheTemporaryThisProcessMade)
{
    for (const bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "a stale temporary of this id" : "none");
        scratch_dir dir;
        EXPECT_EXIT(
            {
                // Named for this process, and for the one whose id the stream
                // kept, where the suite forked this child after it wrote.
                for (const pid_t id : {getpid(), getppid()})
                    for (int n = 0; stale && n < 4; ++n)
                        write_file(
                            dir / (".plorvane-" + std::to_string(id) + "-" + std::to_string(n)),
                            from_string("stale"));
                remove_output_on_interrupt();
                sigset_t term;
                sigemptyset(&term);
                sigaddset(&term, SIGTERM);
                sigprocmask(SIG_BLOCK, &term, nullptr);
                raise(SIGTERM);
                open_output((dir / "c.pmt").c_str());
                std::_Exit(0);  // not reached: the interrupt came as the file was made
            },
            testing::KilledBySignal(SIGTERM), "");
        const std::vector<std::string> left = list_dir(dir.path);
        EXPECT_EQ(left.size(), stale ? 8u : 0u);
        for (const std::string& name : left)
            EXPECT_EQ(read_file(dir / name), from_string("stale")) << name;
    }
}
#endif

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

// A write that fails part-way leaves neither a short file nor a temporary one, keeps
// the earlier file of that name, and does not spoil the next file.
TEST(PmtWriter, FailedWriteKeepsEarlierFileAndNextStartsClean)
{
#ifdef _WIN32
    GTEST_SKIP() << "no RLIMIT_FSIZE on Windows";
#else
    fill_pattern_store();
    scratch_dir dir;
    write_file(dir / "c.pmt", from_string("earlier"));
    for (rlim_t limit : {rlim_t(0), rlim_t(100), rlim_t(832), rlim_t(832 + 640 * 393 - 1)}) {
        SCOPED_TRACE(limit);
        {
            file_size_limit lowered(limit);
            EXPECT_EQ(write_pmt((dir / "c.pmt").c_str(), 0, 5, 640, 393), PMT_WRITE_FAILED);
            EXPECT_NE(write_error, 0);
        }
        EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"c.pmt"});
        EXPECT_EQ(read_file(dir / "c.pmt"), from_string("earlier"));
    }
    EXPECT_EQ(write_pmt((dir / "d.pmt").c_str(), 1, 5, 630, 393), PMT_OK);
    EXPECT_EQ(write_error, 0);
    EXPECT_TRUE(read_file(dir / "d.pmt") ==
                expected_pmt(pattern_palette(), pattern_pixel, 1, 5, 630, 393));
#endif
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

// A link under an output name is replaced, not written through.
TEST(PmtWriter, ReplacesALinkWithoutTouchingItsTarget)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need privileges on Windows";
#else
    fill_pattern_store();
    scratch_dir dir;
    write_file(dir / "elsewhere", from_string("keep"));
    std::filesystem::create_symlink(dir / "elsewhere", dir / "c.pmt");
    ASSERT_EQ(write_pmt((dir / "c.pmt").c_str(), 0, 5, 640, 393), PMT_OK);
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "c.pmt"));
    EXPECT_EQ(read_file(dir / "elsewhere"), from_string("keep"));
    EXPECT_TRUE(read_file(dir / "c.pmt") ==
                expected_pmt(pattern_palette(), pattern_pixel, 0, 5, 640, 393));
#endif
}

// A finished file has a plain create's mode, also when it replaces one with other bits.
TEST(PmtWriter, ModeIsAPlainCreates)
{
#ifdef _WIN32
    GTEST_SKIP() << "no umask or mode bits on Windows";
#else
    fill_pattern_store();
    scratch_dir dir;
    const std::string name = dir / "c.pmt";
    const struct {
        mode_t mask, expected;
    } cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}};
    for (const auto& c : cases) {
        write_file(name, from_string("earlier"));
        chmod(name.c_str(), 0751);
        const mode_t saved = umask(c.mask);
        const pmt_status status = write_pmt(name.c_str(), 0, 5, 640, 393);
        umask(saved);
        ASSERT_EQ(status, PMT_OK);
        struct stat st {};
        ASSERT_EQ(stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected) << "umask " << c.mask;
    }
#endif
}

}  // namespace
