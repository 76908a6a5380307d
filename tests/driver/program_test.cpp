// The tool run as a process, in a scratch directory.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "on_this_system.h"
#include "sample/sample_picture.h"
#include "test_support.h"

namespace {

const std::string usage = "usage> plorvane filename[.djp]\n\n";

std::vector<std::string> with(std::vector<std::string> names, const std::string& extra)
{
    names.push_back(extra);
    std::sort(names.begin(), names.end());
    return names;
}

struct command_case {
    std::vector<std::string> args;
    std::string out;
};

void PrintTo(const command_case& c, std::ostream* os) { *os << testing::PrintToString(c.args); }

class CommandLine : public testing::TestWithParam<command_case> {};

// Usage and refused options: status 1, nothing created, the input left unread.
// The input holds a header the tool refuses: had it read the file, it would have
// printed that header's message. On POSIX the input is a pipe, whose bytes would
// be gone once read (and the refusal keeps the tool from waiting for more).
TEST_P(CommandLine, RefusedBeforeAnyFileIsUsed)
{
    const command_case& c = GetParam();
    scratch_dir dir;
    const std::string input = dir / "pic.DJP";
    const bytes header = {0, 0, 0, 0, 0, 0, 0x80, 0x02, 0x90, 0x01, 1, 0};
#ifdef _WIN32
    write_file(input, header);
#else
    ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
    const int pipe = open(input.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(pipe, 0);
    ASSERT_EQ(write(pipe, header.data(), header.size()), 12);
#endif

    const run_result r = run_plorvane(c.args, dir.path);
#ifndef _WIN32
    int unread = 0;
    ioctl(pipe, FIONREAD, &unread);
    close(pipe);
    EXPECT_EQ(unread, 12);
#endif
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, text(c.out));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"pic.DJP"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    testing::Values(command_case{{}, usage}, command_case{{"-"}, usage},
                    command_case{{"-?"}, usage}, command_case{{"pic", "-?"}, usage},
                    command_case{{"pic", "-"}, usage}, command_case{{"-?", "-a"}, usage},
                    command_case{{"-a"}, "Incorrect command line option : -a\n"},
                    command_case{{"-A"}, "Incorrect command line option : -A\n"},
                    command_case{{"-help"}, "Incorrect command line option : -help\n"},
                    command_case{{"--help"}, "Incorrect command line option : --help\n"},
                    command_case{{"pic", "-h"}, "Incorrect command line option : -h\n"},
                    command_case{{"-a", "pic"}, "Incorrect command line option : -a\n"},
                    command_case{{"pic", "x", "-%s%d", "-?"},
                                 "Incorrect command line option : -%s%d\n"},
                    command_case{{"-a", "-?"}, "Incorrect command line option : -a\n"}));

struct input_case {
    const char* what;
    std::string arg;
    bytes file;  // written as "in.DJP"; empty for none
    std::string out;
};

void PrintTo(const input_case& c, std::ostream* os) { *os << c.what; }

const std::string unsupported = "\x96\xA2\x91\xCE\x89\x9E\x82\xCC"
                                "DJP\x82\xBE\x82\xED\n";
const std::string bad_size =
    "\x82\xB2\x82\xDF\x82\xF1,"
    "640x400\x89\xE6\x91\x9C\x88\xC8\x8AO\x82\xCD\x96\xA2\x91\xCE\x89\x9E\x82\xC8\x82\xCC\n";

bytes spoiled(std::size_t offset, std::uint8_t value)
{
    bytes b = sample_djp();
    b[offset] = value;
    return b;
}

class InputFile : public testing::TestWithParam<input_case> {};

// An unusable input: its message, status 1, and no output file.
TEST_P(InputFile, RefusedWithItsMessage)
{
    const input_case& c = GetParam();
    scratch_dir dir;
    if (!c.file.empty())
        write_file(dir / "in.DJP", c.file);
    const std::vector<std::string> before = list_dir(dir.path);
    const run_result r = run_plorvane({c.arg}, dir.path);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(hex(from_string(r.out)), hex(from_string(text(c.out)))) << c.what;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(list_dir(dir.path), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InputFile,
    testing::Values(input_case{"missing", "in", {}, "file open error\n"},
                    input_case{"missing with its extension", "in.djp", {}, "file open error\n"},
                    input_case{"a 5000-byte name", std::string(5000, 'n'), {}, "file open error\n"},
                    // The longest argument the name buffer takes, and one more: an
                    // overflow by one shows under the sanitizers.
                    input_case{"a 4096-byte name", std::string(4096, 'n'), {}, "file open error\n"},
                    input_case{"a 4097-byte name", std::string(4097, 'n'), {}, "file open error\n"},
                    input_case{"a 5000-byte path",
                               std::string(2500, '/') + std::string(2500, 'n'),
                               {},
                               "file open error\n"},
                    input_case{"a directory", ".", {}, "file open error\n"},
                    input_case{"word 1 at offset 10", "in", spoiled(10, 1), unsupported},
                    input_case{"width 0x0281", "in", spoiled(6, 0x81), bad_size},
                    input_case{"height 0x0190 + 256", "in", spoiled(9, 0x02), bad_size},
                    input_case{"5 bytes", "in", {1, 2, 3, 4, 5}, unsupported}));

// A directory cannot be opened, as on the tool's home systems.
TEST(Program, DirectoryIsRefused)
{
    scratch_dir dir;
    std::filesystem::create_directory(dir / "folder.DJP");
    const run_result folder = run_plorvane({"folder"}, dir.path);
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.out, text("file open error\n"));
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"folder.DJP"});
}

// A pipe is read like a file.
TEST(Program, PipeIsRead)
{
#ifdef _WIN32
    GTEST_SKIP() << "no FIFOs on Windows";
#else
    scratch_dir dir;
    ASSERT_EQ(mkfifo((dir / "pipe.DJP").c_str(), 0600), 0);
    const int pipe = open((dir / "pipe.DJP").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(pipe, 0);
    const bytes header = {0, 0, 0, 0, 0, 0, 0x40, 0x01, 0x90, 0x01, 0, 0};  // 320 x 400
    ASSERT_EQ(write(pipe, header.data(), header.size()), 12);
    const run_result piped = run_plorvane({"pipe"}, dir.path);
    close(pipe);
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(hex(from_string(piped.out)), hex(from_string(text(bad_size))));
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"pipe.DJP"});
#endif
}

// Checks that dir holds the 64 crops of the sample, exact, and only besides.
void expect_all_crops(const std::string& dir, const std::string& besides)
{
    std::vector<std::string> names = with(schedule_names(), besides);
    EXPECT_EQ(list_dir(dir), names);
    for (const scheduled_crop& c : schedule())
        EXPECT_TRUE(read_file(dir + "/" + c.name) == sample_crop(c.m, c.k)) << c.name;
}

TEST(Program, WritesAllCropsSilently)
{
    scratch_dir dir;
    write_file(dir / "pic.DJP", sample_djp());
    const run_result r = run_plorvane({"pic"}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    expect_all_crops(dir.path, "pic.DJP");
}

TEST(Program, InputNameIsCompletedOnlyWhenItHasNoExtension)
{
    const struct {
        std::string arg, file;
    } cases[] = {{"pic", "pic.DJP"},
                 {"pic.", "pic."},
                 {"pic.djp", "pic.djp"},
                 {"d.x/pic", "d.x/pic.DJP"},
#ifndef _WIN32  // bytes that are no characters in the ANSI code page there
                 {"d.\xE3\x81\x82/pic", "d.\xE3\x81\x82/pic.DJP"}
#endif
    };
    for (const auto& c : cases) {
        scratch_dir dir;
        std::filesystem::create_directories(std::filesystem::path(dir / c.file).parent_path());
        write_file(dir / c.file, sample_djp());
        const run_result r = run_plorvane({c.arg, "ignored.DJP"}, dir.path);
        EXPECT_EQ(r.status, 0) << c.arg;
        EXPECT_EQ(r.out, "") << c.arg;
        EXPECT_TRUE(read_file(dir / "tst_7_7.pmt") == sample_crop(7, 7)) << c.arg;
    }
}

// Re-running over earlier output replaces every file.
TEST(Program, ReplacesEarlierOutput)
{
    scratch_dir dir;
    write_file(dir / "pic.DJP", sample_djp());
    write_file(dir / "tst_0_0.pmt", from_string("earlier"));
    write_file(dir / "tst_7_7.pmt", bytes(300000, 1));
    const run_result r = run_plorvane({dir / "pic.DJP"}, dir.path);
    EXPECT_EQ(r.status, 0);
    expect_all_crops(dir.path, "pic.DJP");
}

// The input, under a crop's name or reached by one (another spelling, a
// hard link, a symbolic link), is never replaced by its crop: that crop is a
// file that cannot be created, every other is written.
TEST(Program, NeverReplacesItsInput)
{
    namespace fs = std::filesystem;
    const struct {
        const char* what;
        std::string arg, crop;
        void (*make)(const fs::path& dir);  // makes the crop's name stand for the input
    } cases[] = {
        {"named as a crop", "tst_0_0.pmt", "tst_0_0.pmt", nullptr},
        {"another spelling", "./sub/../tst_2_1.pmt", "tst_2_1.pmt", nullptr},
        {"a hard link", "pic.DJP", "tst_3_2.pmt",
         [](const fs::path& d) { fs::create_hard_link(d / "pic.DJP", d / "tst_3_2.pmt"); }},
        {"a symbolic link", "pic.DJP", "tst_7_7.pmt",
         [](const fs::path& d) { fs::create_symlink("pic.DJP", d / "tst_7_7.pmt"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        fs::create_directories(fs::path(dir.path) / "sub");
        const std::string input = c.make ? "pic.DJP" : c.crop;
        write_file(dir / input, sample_djp());
        if (c.make) {
            try {
                c.make(fs::path(dir.path));
            } catch (const fs::filesystem_error& e) {
                std::cout << "left out: " << e.what() << "\n";  // links this system lacks
                continue;
            }
        }
        const run_result r = run_plorvane({c.arg}, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, text("file create error : " + c.crop + "\n"));
        EXPECT_TRUE(read_file(dir / input) == sample_djp());
        for (const scheduled_crop& crop : schedule()) {
            if (crop.name == c.crop)
                continue;
            EXPECT_TRUE(read_file(dir / crop.name) == sample_crop(crop.m, crop.k)) << crop.name;
        }
    }
}

// Every create fails: one line per crop in schedule order, status 1.
TEST(Program, ReportsEveryFileThatCannotBeCreated)
{
    if (on_windows)
        GTEST_SKIP() << "Windows cannot remove a process's current directory";
    scratch_dir input, gone;
    write_file(input / "pic.DJP", sample_djp());
    const run_result r = run_plorvane({input / "pic"}, gone.path, {.remove_cwd = true});
    std::string expected;
    for (const std::string& name : schedule_names())
        expected += "file create error : " + name + "\n";
    EXPECT_EQ(r.out, text(expected));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
}

// A directory the user may not write to, with the earlier crops in it: every
// file is reported, and the earlier ones stay. Only an ordinary user meets it:
// root may write anywhere.
TEST(Program, UnwritableDirectoryKeepsEveryEarlierFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "no directory modes on Windows";
#else
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into any directory; this runs for an ordinary user";
    scratch_dir dir;
    write_file(dir / "first.DJP", inverted_sample_djp());
    write_file(dir / "pic.DJP", sample_djp());
    ASSERT_EQ(run_plorvane({"first"}, dir.path).status, 0);
    ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);
    const run_result r = run_plorvane({"pic"}, dir.path);
    chmod(dir.path.c_str(), 0755);
    std::string expected;
    for (const std::string& name : schedule_names())
        expected += "file create error : " + name + "\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, 1);
    for (const scheduled_crop& c : schedule())
        EXPECT_TRUE(read_file(dir / c.name) == sample_crop(c.m, c.k, true)) << c.name;
    EXPECT_EQ(list_dir(dir.path).size(), 66u);
#endif
}

// Files larger than the limit fail part-way: each is reported in schedule order, the
// earlier file of its name stays as it was, and nothing short or temporary is left.
TEST(Program, ReportsWriteFailuresAndKeepsEarlierFiles)
{
    if (on_windows)
        GTEST_SKIP() << "no RLIMIT_FSIZE on Windows";
    scratch_dir dir;
    write_file(dir / "first.DJP", inverted_sample_djp());
    write_file(dir / "pic.DJP", sample_djp());
    ASSERT_EQ(run_plorvane({"first"}, dir.path).status, 0);

    const long long limit = 832 + 633 * 393;  // crops up to 633 columns fit
    const run_result r = run_plorvane({"pic"}, dir.path, {.file_size_limit = limit});
    std::string expected;
    for (const scheduled_crop& c : schedule()) {
        const bool fits = 640 - c.k - c.m <= 633;
        if (!fits)
            expected += "file write error : " + c.name + "\n";
        EXPECT_TRUE(read_file(dir / c.name) == sample_crop(c.m, c.k, !fits)) << c.name;
    }
    EXPECT_EQ(r.out, text(expected));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> names = with(with(schedule_names(), "first.DJP"), "pic.DJP");
    EXPECT_EQ(list_dir(dir.path), names);
}

}  // namespace
