// What pmt2png and png2djp share: the GNU command-line conventions, and output
// that never destroys what the program did not make.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "png_support.h"
#include "sample/sample_picture.h"
#include "test_support.h"

namespace {

struct companion {
    const char* name;
    const char* binary;
    bytes (*input)();        // an input it converts
    bytes (*greedy)();       // an input that takes more memory than the test allows
    std::size_t limit;       // the most input bytes it reads
    const char* at_limit;    // what it says of that many zero bytes
    const char* past_limit;  // and of far more, of which it reads only that many
    bytes (*slow)();         // an input that takes a while to write out, or null
};

void PrintTo(const companion& c, std::ostream* os) { *os << c.name; }

bytes sample_png()
{
    png_plan plan;
    plan.palette = sample_palette();
    plan.sample = [](int r, int c, int) { return unsigned(sample_pixel(r, c)); };
    return make_png(plan);
}

// A DJP header that declares the largest picture taken, 8192 x 8192.
bytes largest_djp() { return {0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0x20, 0, 0}; }

// A PNG of 60 MB, which must be read whole.
bytes large_png() { return png_with_trailing_zeros(60 * 1024); }

// A large input, so that the output takes a while to write.
bytes large_djp()
{
    std::uint32_t x = 12345;  // pixels that do not compress
    return make_djp(
        bytes(768, 0x40),
        [&x](int, int) {
            x = x * 1103515245 + 12345;
            return std::uint8_t(x >> 24);
        },
        3000, 3000);
}

const companion companions[] = {
    {"pmt2png", PMT2PNG_BINARY, sample_djp, largest_djp, 832 + (std::size_t{1} << 26),
     "DJP header gives an empty picture (0x0)", "DJP header gives an empty picture (0x0)",
     large_djp},
    {"png2djp", PNG2DJP_BINARY, sample_png, large_png, std::size_t{64} << 20, "not a PNG file",
     "larger than 64 MiB, which is refused", nullptr},
};

class Companion : public testing::TestWithParam<companion> {
  protected:
    scratch_dir dir;
    void SetUp() override { write_file(dir / "in", GetParam().input()); }
    run_result run(const std::vector<std::string>& args, run_options options = {})
    {
        return run_program(GetParam().binary, args, dir.path, options);
    }
    std::string failure(const std::string& name, const std::string& reason)
    {
        return std::string(GetParam().name) + ": " + name + ": " + reason + "\n";
    }
};

// A wrong command line: one line that says what is wrong, one that points to
// --help, status 2, and nothing read or written.
TEST_P(Companion, WrongCommandLineIsSaidInOneLine)
{
    const std::string program = GetParam().name;
    const struct {
        std::vector<std::string> args;
        std::string problem;
    } cases[] = {
        {{"--frobnicate", "in", "out"}, "unknown option --frobnicate"},
        {{"-x", "in", "out"}, "unknown option -x"},
        {{"--help=1", "in", "out"}, "option --help takes no value"},
        {{}, "needs an INPUT and an OUTPUT"},
        {{"in"}, "needs an INPUT and an OUTPUT"},
        {{"in", "out", "more", "still"}, "too many names, from 'more' on"},
    };
    for (const auto& c : cases) {
        const run_result r = run(c.args);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(c.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, program + ": " + c.problem + "\nTry '" + program +
                             " --help' for more information.\n");
    }
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"in"});
}

// An output that is the input, under its own name or another link to it, is
// refused before anything is written.
TEST_P(Companion, OutputThatIsTheInputIsRefused)
{
    const bytes input = read_file(dir / "in");
    ASSERT_EQ(link((dir / "in").c_str(), (dir / "link").c_str()), 0);
    for (const char* out : {"in", "link", "./in"}) {
        const run_result r = run({"in", out});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, failure(out, "is the input; it is left as it is"));
    }
    EXPECT_TRUE(read_file(dir / "in") == input);
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"in", "link"}));
}

TEST_P(Companion, StandardOutputGetsTheFileBytes)
{
    ASSERT_EQ(run({"in", "out"}).status, 0);
    const run_result piped = run({"in", "-"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_TRUE(from_string(piped.out) == read_file(dir / "out"));
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"in", "out"}));
}

// A full disk: the earlier file of that name stays as it was, nothing is left.
TEST_P(Companion, FullDiskKeepsTheEarlierFile)
{
    write_file(dir / "out", from_string("earlier"));
    const run_result r = run({"in", "out"}, {.file_size_limit = 100});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, failure("out", "File too large"));
    EXPECT_EQ(read_file(dir / "out"), from_string("earlier"));
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"in", "out"}));
}

// A device under the output name is written through, never removed or replaced,
// whether the write succeeds (a null device) or fails (a full one). The nodes are
// made here, in a scratch folder.
TEST_P(Companion, DeviceIsWrittenThroughAndKept)
{
    if (mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        ASSERT_TRUE(errno == EPERM || errno == EACCES) << std::strerror(errno);
        GTEST_SKIP() << "making device nodes needs a privilege this user lacks";
    }
    ASSERT_EQ(mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    const run_result to_null = run({"in", "null"});
    EXPECT_EQ(to_null.status, 0) << to_null.err;
    const run_result to_full = run({"in", "full"});
    EXPECT_EQ(to_full.status, 1);
    EXPECT_EQ(to_full.err, failure("full", "No space left on device"));
    for (const char* node : {"null", "full"}) {
        struct stat st {};
        ASSERT_EQ(lstat((dir / node).c_str(), &st), 0) << node;
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << node;
    }
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"full", "in", "null"}));
}

// A FIFO under the output name is written through, its reader gets every byte,
// and it stays a FIFO.
TEST_P(Companion, FifoIsWrittenThroughAndKept)
{
    ASSERT_EQ(run({"in", "file"}).status, 0);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    // The reader's end, and a writer's kept open meanwhile, so that the reader
    // waits for the program and sees the end only once this writer is closed too:
    // the test ends even when the program never opens the FIFO.
    const int reader = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) & ~O_NONBLOCK);
    const int writer = open((dir / "fifo").c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    bytes got;
    std::thread drain([&] {
        std::uint8_t chunk[65536];
        for (ssize_t n; (n = read(reader, chunk, sizeof chunk)) > 0;)
            got.insert(got.end(), chunk, chunk + n);
    });
    const run_result r = run({"in", "fifo"});
    close(writer);
    drain.join();
    close(reader);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(got == read_file(dir / "file")) << got.size() << " bytes read";
    struct stat st {};
    ASSERT_EQ(lstat((dir / "fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"fifo", "file", "in"}));
}

// A folder the user may not write to: the earlier file stays. Root may write
// anywhere, so only an ordinary user meets this.
TEST_P(Companion, UnwritableFolderKeepsTheEarlierFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into any directory; this runs for an ordinary user";
    write_file(dir / "out", from_string("earlier"));
    ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);
    const run_result r = run({"in", "out"});
    chmod(dir.path.c_str(), 0755);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, failure("out", "Permission denied"));
    EXPECT_EQ(read_file(dir / "out"), from_string("earlier"));
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"in", "out"}));
}

// Memory running out is a failure like another, reported as such.
TEST_P(Companion, OutOfMemoryIsReported)
{
    if (address_sanitized)
        GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
    write_file(dir / "in", GetParam().greedy());
    write_file(dir / "out", from_string("earlier"));
    const run_result r = run({"in", "out"}, {.memory_limit = 48 << 20});
    EXPECT_EQ(r.status, 1) << "ended by signal " << r.signal;
    EXPECT_EQ(r.err, failure("in", "out of memory"));
    EXPECT_EQ(read_file(dir / "out"), from_string("earlier"));
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"in", "out"}));
}

// An interrupt while the output is written, sent the moment its temporary file
// appears: the file is removed and the program dies of the signal; an earlier
// output of that name stays.
TEST_P(Companion, InterruptRemovesTheTemporaryFile)
{
    const companion& c = GetParam();
    if (c.slow)
        write_file(dir / "in", c.slow());
    ASSERT_EQ(run({"in", "out"}).status, 0);
    const bytes whole = read_file(dir / "out");
    const bytes earlier = from_string("earlier");
    write_file(dir / "out", earlier);
    int caught = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const child_run child = start_program(c.binary, {"in", "out"}, dir.path);
        const std::string temp =
            dir / ("." + std::string(c.name) + "-" + std::to_string(child.pid) + "-0");
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        struct stat st {};
        while (stat(temp.c_str(), &st) != 0 && std::chrono::steady_clock::now() < give_up) {
        }
        caught += signal_and_wait(child, SIGTERM).signal == SIGTERM;
        EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"in", "out"}));
        // The earlier file, or the whole new one when the signal came after it
        // was in place.
        const bytes out = read_file(dir / "out");
        EXPECT_TRUE(out == earlier || out == whole) << out.size() << " bytes";
        write_file(dir / "out", earlier);
    }
    if (c.slow) {
        EXPECT_GT(caught, 4) << "the signals should come while the large output is written";
    }
}

// "--" ends the options: what follows is a name, even when it starts with '-'.
TEST_P(Companion, DoubleDashEndsTheOptions)
{
    std::filesystem::rename(dir / "in", dir / "-in");
    EXPECT_EQ(run({"-in", "out"}).status, 2);
    const run_result r = run({"--", "-in", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"-in", "out"}));
}

// An input is read up to the bound and no further: a gigabyte (sparse) takes no
// more memory than the bound, and is refused or, where the format needs no more
// than its start (a DJP), read.
TEST_P(Companion, InputPastTheBoundIsNotRead)
{
    const companion& c = GetParam();
    run_options options;
    if (!address_sanitized)
        options.memory_limit = 320 << 20;
    for (const std::size_t size : {c.limit, std::size_t{1} << 30}) {
        std::filesystem::resize_file(dir / "in", 0);
        std::filesystem::resize_file(dir / "in", size);
        const run_result r = run({"in", "out"}, options);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, failure("in", size == c.limit ? c.at_limit : c.past_limit));
    }
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"in"});
}

TEST_P(Companion, UnwritableOutputIsReported)
{
    std::filesystem::create_directory(dir / "folder");
    const struct {
        std::string name, reason;
    } cases[] = {{"no/such/dir/out", "No such file or directory"}, {"folder", "Is a directory"}};
    for (const auto& c : cases) {
        const run_result r = run({"in", c.name});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, failure(c.name, c.reason));
    }
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"folder", "in"}));
}

// Every companion, from the build's one list of them.
std::vector<std::string> companion_names()
{
    std::vector<std::string> names;
    std::istringstream in(COMPANION_NAMES);
    for (std::string name; in >> name;)
        names.push_back(name);
    return names;
}

std::string binary_of(const std::string& name) { return std::string(COMPANION_DIR) + "/" + name; }

// Every companion: --help and --version on standard output, status 0, wherever
// they stand among other arguments.
TEST(Companions, HelpAndVersion)
{
    scratch_dir dir;
    for (const std::string& name : companion_names()) {
        SCOPED_TRACE(name);
        const run_result help = run_program(binary_of(name), {"x", "--help"}, dir.path);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind("usage: " + name + " ", 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");
        const run_result version = run_program(binary_of(name), {"--version", "x", "y"}, dir.path);
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, name + " (plorvane) " PLORVANE_VERSION "\n");
        EXPECT_EQ(version.err, "");
    }
    EXPECT_TRUE(list_dir(dir.path).empty());
}

// A wrong command line, for every companion: status 2, one line saying what is
// wrong and one pointing to --help, nothing on standard output, nothing read
// or written.
TEST(Companions, WrongCommandLineIsStatusTwoAndTheTryLine)
{
    scratch_dir dir;
    const struct {
        std::string name;
        std::vector<std::string> args;
    } cases[] = {
        {"pmt2png", {}},
        {"pmt2png", {"one"}},
        {"pmt2png", {"-x", "a", "b"}},
        {"pmt2png", {"a", "b", "c"}},
        {"png2djp", {"--frobnicate", "a", "b"}},
        {"pmtcmp", {}},
        {"pmtcmp", {"crop"}},
        {"pmtcmp", {"crop", "crop", "crop"}},
        {"pmtcmp", {"-x", "crop", "crop"}},
        {"pmtcmp", {"crop", "crop", "--diff"}},
        {"pmtcmp", {"--quiet=1", "crop", "crop"}},
        {"pmtcmp", {"--at", "1", "crop", "crop"}},
        {"pmtcrops", {}},
        {"pmtcrops", {"pic", "pic"}},
        {"pmtcrops", {"--left"}},
        {"pmtcrops", {"--frobnicate", "pic"}},
        {"pmtsample", {}},
        {"pmtsample", {"a", "b"}},
        {"pmtsample", {"--size"}},
        {"pmtsample", {"--size", "3", "a"}},
    };
    std::set<std::string> covered;
    for (const auto& c : cases) {
        const run_result r = run_program(binary_of(c.name), c.args, dir.path);
        EXPECT_EQ(r.status, 2) << c.name << " " << testing::PrintToString(c.args);
        EXPECT_EQ(r.out, "");
        const std::string try_line = "\nTry '" + c.name + " --help' for more information.\n";
        EXPECT_EQ(r.err.rfind(c.name + ": ", 0), 0u) << r.err;
        ASSERT_GE(r.err.size(), try_line.size());
        EXPECT_EQ(r.err.substr(r.err.size() - try_line.size()), try_line) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
        covered.insert(c.name);
    }
    EXPECT_EQ(covered.size(), companion_names().size()) << "a companion without a case";
    EXPECT_TRUE(list_dir(dir.path).empty());
}

// Option values are checked before any file is read or written: an empty name
// for an output or a folder, a value for an option that takes none, options
// that contradict each other or the names, and a name short because an option
// took it.
TEST(Companions, OptionValuesAreRefusedBeforeAnyFileIsTouched)
{
    scratch_dir dir;
    write_file(dir / "s.DJP", sample_djp());
    write_file(dir / "c.pmt", sample_crop(0, 0));
    std::filesystem::create_directory(dir / "set");
    const struct {
        std::string name;
        std::vector<std::string> args;
        std::string problem;
    } cases[] = {
        {"pmtcrops", {"--manifest=", "s.DJP"}, "--manifest: needs a name, not an empty one"},
        {"pmtcrops", {"--manifest", "", "s.DJP"}, "--manifest: needs a name, not an empty one"},
        {"pmtcrops", {"--directory=", "s.DJP"}, "--directory: needs a name, not an empty one"},
        {"pmtcrops", {"--png=yes", "s.DJP"}, "option --png takes no value"},
        {"pmtcmp", {"--diff=", "c.pmt", "c.pmt"}, "--diff: needs a name, not an empty one"},
        {"pmtcmp", {"--junit=", "c.pmt", "c.pmt"}, "--junit: needs a name, not an empty one"},
        {"pmtcmp", {"--json=1", "c.pmt", "c.pmt"}, "option --json takes no value"},
        {"pmtcmp",
         {"--diff-area", "c.pmt", "c.pmt"},
         "--diff-area: draws --diff's picture, and no --diff was given"},
        {"pmtcmp",
         {"--diff", "set", "c.pmt"},
         "needs EXPECTED and ACTUAL; --diff took 'set', a folder, as its value"},
        {"pmtcmp", {"--diff", "x.png", "c.pmt"}, "needs EXPECTED and ACTUAL"},
        {"pmtsample", {"--png", "out.DJP"}, "--png: 'out.DJP' is a DJP's name"},
        {"pmtsample", {"--png", "out.djp"}, "--png: 'out.djp' is a DJP's name"},
    };
    for (const auto& c : cases) {
        const run_result r = run_program(binary_of(c.name), c.args, dir.path);
        EXPECT_EQ(r.status, 2) << c.name << " " << testing::PrintToString(c.args);
        EXPECT_EQ(r.out, "") << c.name << " " << testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.name + ": " + c.problem + "\nTry '" + c.name +
                             " --help' for more information.\n");
        EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"c.pmt", "s.DJP", "set"}));
        EXPECT_TRUE(list_dir(dir / "set").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Both, Companion, testing::ValuesIn(companions),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
