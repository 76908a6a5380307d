// The output stream and the PMT writer where POSIX shows more: a file-size
// limit (a write that fails part-way), a pending interrupt, links, modes.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "imagefiles/output_stream.h"
#include "imagefiles/pmt_writer.h"
#include "pattern_store.h"
#include "test_support.h"

namespace {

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

// Every put says the stream's error as it comes: here each kind of put
// fills the buffer to its end and then overflows it into a file that may not
// grow, and the put that overflows it says so.
TEST(OutputStream, EveryPutReportsTheStreamsError)
{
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
}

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

// A write that fails part-way leaves neither a short file nor a temporary one, keeps
// the earlier file of that name, and does not spoil the next file.
TEST(PmtWriter, FailedWriteKeepsEarlierFileAndNextStartsClean)
{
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
}

// A link under an output name is replaced, not written through.
TEST(PmtWriter, ReplacesALinkWithoutTouchingItsTarget)
{
    fill_pattern_store();
    scratch_dir dir;
    write_file(dir / "elsewhere", from_string("keep"));
    std::filesystem::create_symlink(dir / "elsewhere", dir / "c.pmt");
    ASSERT_EQ(write_pmt((dir / "c.pmt").c_str(), 0, 5, 640, 393), PMT_OK);
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "c.pmt"));
    EXPECT_EQ(read_file(dir / "elsewhere"), from_string("keep"));
    EXPECT_TRUE(read_file(dir / "c.pmt") ==
                expected_pmt(pattern_palette(), pattern_pixel, 0, 5, 640, 393));
}

// A finished file has a plain create's mode, also when it replaces one with other bits.
TEST(PmtWriter, ModeIsAPlainCreates)
{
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
}

}  // namespace
