// What pmt2png and png2djp share: the GNU command-line conventions, and output
// that never destroys what the program did not make.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "png_support.h"
#include "sample/sample_picture.h"
#include "test_support.h"

namespace {

// Runs two converter programs as child processes and judges them from outside, by exit status,
// both output streams and the names left in the folder. A table gives each program's name, binary
// and a function that makes an input for it. The fixture writes that input as "in" to a scratch
// folder before each test, and run() starts the program there and waits for it. The last statement
// instantiates every test once for each row of the table.
struct companion {
    const char* name;
    const char* binary;
    bytes (*input)();  // an input it converts
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// companion; without it a failure would print the struct's raw bytes.
void PrintTo(const companion& c, std::ostream* os) { *os << c.name; }

bytes sample_png()
{
    png_plan plan;
    plan.palette = sample_palette();
    plan.sample = [](int r, int c, int) { return unsigned(sample_pixel(r, c)); };
    return make_png(plan);
}

// The functions are stored, not called: an input is made only in SetUp, anew for each test.
const companion companions[] = {
    {"pmt2png", PMT2PNG_BINARY, sample_djp},
    {"png2djp", PNG2DJP_BINARY, sample_png},
};

class Companion : public testing::TestWithParam<companion> {
  protected:
    scratch_dir dir;
    void SetUp() override { write_file(dir / "in", GetParam().input()); }
    run_result run(const std::vector<std::string>& args, run_options options = {})
    {
        return wait_program(start_program(GetParam().binary, args, dir.path, options));
    }
    // The whole of standard error for one failure, such as "pmt2png: out: File too large" and a
    // newline. The tests compare it with ==, so any further output fails them.
    std::string failure(const std::string& name, const std::string& reason)
    {
        return std::string(GetParam().name) + ": " + name + ": " + reason + "\n";
    }
};

TEST_P(Companion, HelpAndVersionOnStandardOutput)
{
    const run_result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // the usage line.
    EXPECT_EQ(help.out.rfind(std::string("usage: ") + GetParam().name + " ", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    const run_result version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string(GetParam().name) + " (plorvane) " PLORVANE_VERSION "\n");
    EXPECT_EQ(version.err, "");
    const run_result wrong = run({"--frobnicate", "in", "out"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_NE(wrong.err.find("usage: "), std::string::npos);
}

TEST_P(Companion, StandardOutputGetsTheFileBytes)
{
    ASSERT_EQ(run({"in", "out"}).status, 0);
    const run_result piped = run({"in", "-"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_TRUE(from_string(piped.out) == read_file(dir / "out"));
    // The listing also shows that "-" was not taken as a file name.
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"in", "out"}));
}

// A full disk: the earlier file of that name stays as it was, nothing is left.
TEST_P(Companion, FullDiskKeepsTheEarlierFile)
{
    write_file(dir / "out", from_string("earlier"));
    // The size limit stands in for the full disk: a write past 100 bytes fails with EFBIG, whose
    // text is expected below. It works only while the converted output is larger than that.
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
    // On Linux, 1:3 is the null device and 1:7 the one that is always full. Making device nodes
    // takes a privilege, without which the test fails here.
    ASSERT_EQ(mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_EQ(mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    const run_result to_null = run({"in", "null"});
    EXPECT_EQ(to_null.status, 0) << to_null.err;
    const run_result to_full = run({"in", "full"});
    EXPECT_EQ(to_full.status, 1);
    EXPECT_EQ(to_full.err, failure("full", "No space left on device"));
    for (const char* node : {"null", "full"}) {
        struct stat st {};
        // lstat looks at the name itself, so a symbolic link put in the node's place would not
        // pass for the device.
        ASSERT_EQ(lstat((dir / node).c_str(), &st), 0) << node;
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << node;
    }
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"full", "in", "null"}));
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
    // Neither failure may leave a partial or temporary file behind.
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"folder", "in"}));
}

// The name becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Both, Companion, testing::ValuesIn(companions),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
