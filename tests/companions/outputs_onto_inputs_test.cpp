// No output replaces an input or another output: every output of the
// companions, pointed at an input under its own name, a hard link, a path
// through "..", or the file standard input or output is, or at another output
// of the run, is refused before anything is written, and every file keeps its
// bytes.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "sample/sample_picture.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Runs the companion programs on command lines whose output lands on an input or on another
// output, and checks exit status, both output streams and the files on disk. The folder is built
// once, with links that give some files a second name, then a snapshot of its files is taken and
// the rows run one after another. Rows are filled in by position, so the order of the fields
// matters. The snapshot is never renewed: if one row writes a file, the rows after it fail too,
// and the first failure is the one to look at.
struct onto_input {
    const char* what;
    const char* binary;
    std::vector<std::string> args;  // run in the folder "work"
    // 1 for pmt2png, png2djp and pmtcrops; 2 for pmtcmp, which uses 1 to say that pictures differ.
    int status;
    // Compared whole, final newline included, so an extra note or a second message fails the row.
    std::string err;
    // The default lets a row stop after err; empty means no redirection is asked for.
    std::string input{};   // the file in "work" that standard input reads, if any
    // A row that sets this must still give input, as "", because the fields go by position.
    std::string append{};  // the file in "work" that standard output appends to, if any
};

TEST(OutputsOntoInputs, AreRefusedAndTheInputKept)
{
    scratch_dir dir;
    const std::string work = dir / "work";
    // This also makes "work" itself, which has to exist before the first write_file below.
    fs::create_directories(work + "/d");
    fs::create_directories(work + "/e");
    fs::create_directories(work + "/a");
    write_file(work + "/s2.DJP", sample_djp());
    // A hard link is the same file under another name, so comparing path names, even resolved
    // ones, cannot tell that "hard" is s2.DJP.
    ASSERT_EQ(link((work + "/s2.DJP").c_str(), (work + "/hard").c_str()), 0);
    write_file(work + "/d/tst_0_0.pmt", sample_crop(0, 0));
    // Folder e plays the expected side of pmtcmp and a the actual side, both with a crop of the
    // same name so that they pair up; d is the folder outputs are aimed at.
    write_file(work + "/e/tst_0_0.pmt", sample_crop(0, 0));
    bytes other = sample_crop(0, 0);
    // One flipped bit in the last byte makes this crop differ from the one in e, so that comparing
    // e with a has a difference to draw.
    other.back() ^= 1;
    write_file(work + "/a/tst_0_0.pmt", other);
    write_file(work + "/mine.pmt", other);
    // d/tst_0_0.png is the name pmtcmp gives the difference picture of tst_0_0.pmt in folder d,
    // and here it is already the actual crop in a. The png2djp row reads it as standard input too:
    // it holds no PNG, yet the refusal expected is the one about the input.
    ASSERT_EQ(link((work + "/a/tst_0_0.pmt").c_str(), (work + "/d/tst_0_0.png").c_str()), 0);
    // An earlier output under two names: a hard and a symbolic link to it.
    write_file(work + "/old.xml", from_string("old"));
    ASSERT_EQ(link((work + "/old.xml").c_str(), (work + "/old-hard.png").c_str()), 0);
    // The target is read relative to the link's own folder, so "old.xml" means work/old.xml.
    ASSERT_EQ(symlink("old.xml", (work + "/old-soft.png").c_str()), 0);
    // One offset on either side keeps the run to the crop tst_0_0.pmt, the name the rows about
    // crops collide with.
    const std::string one_crop[] = {"--left", "0", "--right", "0"};
    // Puts the row's own arguments after the fixed offsets: crops({"--manifest", "hard",
    // "s2.DJP"}) gives --left 0 --right 0 --manifest hard s2.DJP.
    auto crops = [&](std::vector<std::string> more) {
        std::vector<std::string> args(std::begin(one_crop), std::end(one_crop));
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // A message repeats the output's name as it was typed, such as ../work/s2.DJP, not a resolved
    // path. Where --diff and --junit meet, the name is the one given to --junit. The row comparing
    // e with itself has no difference to draw, yet its XML name is still refused.
    const onto_input cases[] = {
        {"pmtcrops: the manifest is the picture", PMTCROPS_BINARY,
         crops({"--manifest", "s2.DJP", "s2.DJP"}), 1,
         "pmtcrops: s2.DJP: is the input; it is left as it is\n"},
        {"pmtcrops: the manifest is a hard link to it", PMTCROPS_BINARY,
         crops({"--manifest", "hard", "s2.DJP"}), 1,
         "pmtcrops: hard: is the input; it is left as it is\n"},
        {"pmtcrops: the manifest through ..", PMTCROPS_BINARY,
         crops({"--manifest", "../work/s2.DJP", "s2.DJP"}), 1,
         "pmtcrops: ../work/s2.DJP: is the input; it is left as it is\n"},
        {"pmtcrops: a crop is the picture", PMTCROPS_BINARY,
         crops({"--directory", "d", "d/tst_0_0.pmt"}), 1,
         "pmtcrops: d/tst_0_0.pmt: is the input; it is left as it is\n"},
        {"pmtcmp: the difference picture is the actual",
         PMTCMP_BINARY,
         {"--diff", "mine.pmt", "s2.DJP", "mine.pmt"},
         2,
         "pmtcmp: mine.pmt: is the input mine.pmt; it is left as it is\n"},
        {"pmtcmp: the difference picture is a hard link to the expected",
         PMTCMP_BINARY,
         {"--diff", "hard", "s2.DJP", "mine.pmt"},
         2,
         "pmtcmp: hard: is the input s2.DJP; it is left as it is\n"},
        {"pmtcmp: the difference folder is the actual folder",
         PMTCMP_BINARY,
         {"--diff", "a", "e", "a"},
         2,
         "pmtcmp: a: is an input folder; it is left as it is\n"},
        {"pmtcmp: the difference folder through ..",
         PMTCMP_BINARY,
         {"--diff", "../work/e", "e", "a"},
         2,
         "pmtcmp: ../work/e: is an input folder; it is left as it is\n"},
        {"pmtcmp: a difference picture is a hard link to an input",
         PMTCMP_BINARY,
         {"--diff", "d", "e", "a"},
         2,
         "pmtcmp: d/tst_0_0.png: is the input a/tst_0_0.pmt; it is left as it is\n"},
        // Standard input is the file an output names.
        {"pmt2png: the output is standard input's file",
         PMT2PNG_BINARY,
         {"-", "mine.pmt"},
         1,
         "pmt2png: mine.pmt: is the input; it is left as it is\n",
         "mine.pmt"},
        {"png2djp: the output is standard input's file",
         PNG2DJP_BINARY,
         {"-", "d/tst_0_0.png"},
         1,
         "png2djp: d/tst_0_0.png: is the input; it is left as it is\n",
         "d/tst_0_0.png"},
        {"pmtcrops: the manifest is standard input's file", PMTCROPS_BINARY,
         crops({"--manifest", "mine.pmt", "-"}), 1,
         "pmtcrops: mine.pmt: is the input; it is left as it is\n", "mine.pmt"},
        {"pmtcrops: the crop is standard input's file",
         PMTCROPS_BINARY,
         {"--left", "0", "--right", "0", "--top", "0", "--bottom", "0", "--directory", "d", "-"},
         1,
         "pmtcrops: d/tst_0_0.pmt: is the input; it is left as it is\n",
         "d/tst_0_0.pmt"},
        {"pmtcmp: the difference picture is standard input's file",
         PMTCMP_BINARY,
         {"--diff", "mine.pmt", "-", "e/tst_0_0.pmt"},
         2,
         "pmtcmp: mine.pmt: is the input -; it is left as it is\n",
         "mine.pmt"},
        {"pmtcmp: the XML is standard input's file",
         PMTCMP_BINARY,
         {"--junit", "mine.pmt", "e/tst_0_0.pmt", "-"},
         2,
         "pmtcmp: mine.pmt: is the input -; it is left as it is\n",
         "mine.pmt"},
        // Standard output appends to an input (the shell's > would have emptied it first).
        {"pmt2png: standard output appends to the input",
         PMT2PNG_BINARY,
         {"mine.pmt", "-"},
         1,
         "pmt2png: standard output: is the input; it is left as it is\n",
         "",
         "mine.pmt"},
        {"pmtcrops: the manifest on standard output, which appends to the input", PMTCROPS_BINARY,
         crops({"--manifest", "-", "s2.DJP"}), 1,
         "pmtcrops: standard output: is the input; it is left as it is\n", "", "s2.DJP"},
        // One output onto another.
        {"pmtcrops: the manifest is named like a crop", PMTCROPS_BINARY,
         crops({"--manifest", "tst_0_0.pmt", "s2.DJP"}), 1,
         "pmtcrops: tst_0_0.pmt: names two outputs of this run; nothing is written\n"},
        {"pmtcrops: the manifest is a crop, through ..", PMTCROPS_BINARY,
         crops({"--directory", "d", "--manifest", "../work/d/tst_0_0.pmt", "s2.DJP"}), 1,
         "pmtcrops: ../work/d/tst_0_0.pmt: names two outputs of this run; nothing is written\n"},
        {"pmtcmp: the picture and the XML are one file",
         PMTCMP_BINARY,
         {"--diff", "out.png", "--junit", "out.png", "s2.DJP", "mine.pmt"},
         2,
         "pmtcmp: out.png: names two outputs of this run; nothing is written\n"},
        {"pmtcmp: the picture is the XML under a hard link",
         PMTCMP_BINARY,
         {"--junit", "old.xml", "--diff", "old-hard.png", "s2.DJP", "mine.pmt"},
         2,
         "pmtcmp: old.xml: names two outputs of this run; nothing is written\n"},
        {"pmtcmp: the picture is the XML under a symbolic link",
         PMTCMP_BINARY,
         {"--junit", "old.xml", "--diff", "old-soft.png", "s2.DJP", "mine.pmt"},
         2,
         "pmtcmp: old.xml: names two outputs of this run; nothing is written\n"},
        {"pmtcmp: the XML is one of the folder's pictures",
         PMTCMP_BINARY,
         {"--diff", "d", "--junit", "d/tst_0_0.png", "e", "e"},
         2,
         "pmtcmp: d/tst_0_0.png: names two outputs of this run; nothing is written\n"},
        {"pmtcmp: the picture and the XML both on standard output",
         PMTCMP_BINARY,
         {"--diff", "-", "--junit", "-", "s2.DJP", "mine.pmt"},
         2,
         "pmtcmp: standard output: names two outputs of this run; nothing is written\n"},
    };
    // Keyed by path, so that comparing two maps shows a file added, removed or changed. It must be
    // taken after the last setup step and before the first run.
    std::map<std::string, bytes> before;
    for (const auto& entry : fs::recursive_directory_iterator(work))
        if (entry.is_regular_file())
            before[entry.path().string()] = read_file(entry.path().string());
    for (const auto& c : cases) {
        run_options options;
        // Arguments are resolved by the program in its folder, but redirections are passed with
        // the path of "work" in front.
        if (!c.input.empty())
            options.input = work + "/" + c.input;
        if (!c.append.empty())
            options.append_output = work + "/" + c.append;
        const run_result r = run_program(c.binary, c.args, work, options);
        EXPECT_EQ(r.status, c.status) << c.what;
        // This holds for the rows that send an output to "-" as well: not even the start of a
        // manifest or picture may come out before the refusal.
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        // Read again after each run, so that a write is reported under the row that did it.
        std::map<std::string, bytes> after;
        for (const auto& entry : fs::recursive_directory_iterator(work))
            if (entry.is_regular_file())
                after[entry.path().string()] = read_file(entry.path().string());
        // Compared as a bool, since EXPECT_EQ would print the bytes of whole files on failure.
        EXPECT_TRUE(after == before) << c.what << ": something was written";
    }
}

}  // namespace
