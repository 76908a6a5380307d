// pmtcmp's verdicts rest on something compared and on whole input: folder
// comparisons that compare nothing, or meet names that are no regular file, or
// a folder that cannot be searched, are trouble; the argument at fault is
// named; a picture with no place of its own is not given a made-up one.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "png_support.h"
#include "sample/sample_picture.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// The picture is small enough that every pixel gets a value of its own: the highest is 11 * 16 +
// 15 = 191, so none wraps in a byte.
constexpr int width = 16, height = 12;

// The value tells the place: 173 is row 10, column 13. A crop laid one column off therefore
// differs in every pixel, which the placement tests count on.
std::uint8_t pixel(int row, int col) { return std::uint8_t(row * width + col); }

bytes palette()
{
    // 256 entries of three bytes. The first byte of entry n is 15n + 1 modulo 256, and as 15 is
    // odd no two entries share it, so an index can be told from its colour alone.
    bytes p(768);
    for (int i = 0; i < 768; ++i)
        p[std::size_t(i)] = std::uint8_t(i * 5 + 1);
    return p;
}

// Crop m, k of the 16 x 12 picture, from row 1, 10 rows high.
bytes crop_pmt(int m, int k, bool spoiled = false)
{
    // k only narrows the crop on the right, so it covers columns m to 15 - k. With m 3 and k 2
    // that is 11 columns, 3 to 13, of rows 1 to 10.
    bytes file = expected_pmt(palette(), pixel, m, 1, width - m - k, 10);
    // Flips the lowest bit of the last byte, which is the bottom right pixel. For m 3 and k 2 that
    // pixel goes from 173 to 172, and the size and the header stay as they were.
    if (spoiled)
        file.back() ^= 1;
    return file;
}

// The PNG twin of crop_pmt: the same pixels, palette and place for the same m and k. Without
// with_offset the file no longer says where it lies, though its pixels are unchanged.
bytes crop_png(int m, int k, bool with_offset = true, bool transparent = false)
{
    png_plan plan;
    if (transparent)
        plan.transparency = {0, 128};
    plan.width = width - m - k;
    plan.height = 10;
    plan.palette = palette();
    plan.has_offset = with_offset;
    plan.offset_x = m;
    plan.offset_y = 1;
    // The sample is asked for in the crop's own rows and columns, so the crop's origin is added
    // back: (0, 0) with m 3 is pixel(1, 3) = 19.
    plan.sample = [m](int r, int c, int) { return unsigned(pixel(r + 1, c + m)); };
    return make_png(plan);
}

bytes source_png()
{
    png_plan plan;
    plan.width = width;
    plan.height = height;
    plan.palette = palette();
    plan.sample = [](int r, int c, int) { return unsigned(pixel(r, c)); };
    return make_png(plan);
}

bytes source_djp() { return make_djp(palette(), pixel, width, height); }

run_result pmtcmp(const std::vector<std::string>& args, const std::string& cwd)
{
    return run_program(PMTCMP_BINARY, args, cwd);
}

// Carries no extension, because a PMT in one folder is paired with a PNG of the same stem in the
// other.
std::string name_of(int m, int k) { return "s_" + std::to_string(m) + "_" + std::to_string(k); }

// Folders e and a, each made by its own recipe over the crops m 0-1, k 0.
struct folder_case {
    const char* what;
    // Gets the paths of two folders that exist and are empty, and fills them; it may leave either
    // one empty.
    std::function<void(const std::string& e, const std::string& a)> make;
    int status;
    std::string last_out;  // the last line on stdout
    // Only how stderr must begin; what follows is not compared, so a row can stop where the
    // wording is of no concern to it.
    std::string err;
};

// Writes s_0_0 and s_1_0, the pair that most cases start from. It overwrites nothing else, so a
// case can add further files before or after it.
void both_crops(const std::string& dir, const char* extension,
                const std::function<bytes(int m, int k)>& file)
{
    for (int m = 0; m < 2; ++m)
        write_file(dir + "/" + name_of(m, 0) + extension, file(m, 0));
}

TEST(PmtcmpFolders, EveryOutcomeButAllTheSameIsOneOrTwo)
{
    // Wrapped in lambdas because a default argument is lost when a function is held in a
    // std::function, which calls it with m and k only.
    auto pmt = [](int m, int k) { return crop_pmt(m, k); };
    auto png = [](int m, int k) { return crop_png(m, k); };
    // The statuses follow one rule: 0 when all expected pictures are the same, 1 when some differ
    // or are missing but at least one pair was compared, and 2 when a file is unreadable, nothing
    // is expected or no pair was compared.
    const folder_case cases[] = {
        {"all the same",
         [&](auto e, auto a) { both_crops(e, ".pmt", pmt), both_crops(a, ".pmt", pmt); }, 0,
         "2 expected: 2 same, 0 differ, 0 missing", ""},
        {"PNGs expected",
         [&](auto e, auto a) { both_crops(e, ".png", png), both_crops(a, ".pmt", pmt); }, 0,
         "2 expected: 2 same, 0 differ, 0 missing", ""},
        {"PNGs actual",
         [&](auto e, auto a) { both_crops(e, ".pmt", pmt), both_crops(a, ".png", png); }, 0,
         "2 expected: 2 same, 0 differ, 0 missing", ""},
        {"one differs alone",
         [&](auto e, auto a) {
             both_crops(e, ".pmt", pmt);
             // Spoils s_1_0 alone, so the count must split into 1 same and 1 differs.
             both_crops(a, ".pmt", [](int m, int k) { return crop_pmt(m, k, m == 1); });
         },
         1, "2 expected: 1 same, 1 differs, 0 missing", ""},
        {"one missing alone",
         [&](auto e, auto a) {
             both_crops(e, ".pmt", pmt);
             write_file(a + "/s_0_0.pmt", crop_pmt(0, 0));
         },
         1, "2 expected: 1 same, 0 differ, 1 missing", ""},
        {"one unreadable alone",
         [&](auto e, auto a) {
             both_crops(e, ".pmt", pmt);
             write_file(a + "/s_0_0.pmt", crop_pmt(0, 0));
             // The stem matches e/s_1_0.pmt, so this file counts as unreadable and not as missing,
             // and the status rises from 1 to 2.
             write_file(a + "/s_1_0.png", from_string("not a picture"));
         },
         2, "2 expected: 1 same, 0 differ, 0 missing, 1 unreadable",
         "pmtcmp: a/s_1_0.png: an unknown file"},
        {"nothing expected", [](auto, auto) {}, 2, "",
         "pmtcmp: e: no PMT or PNG pictures to expect; it is empty\n"},
        {"only other files expected",
         [&](auto e, auto a) {
             write_file(e + "/notes.txt", from_string("x"));
             both_crops(a, ".pmt", pmt);
         },
         2, "",
         "pmtcmp: e: no PMT or PNG pictures to expect; it has 1 other entries, such as "
         "notes.txt\n"},
        {"every expected one missing", [&](auto e, auto) { both_crops(e, ".pmt", pmt); }, 2,
         "2 expected: 0 same, 0 differ, 2 missing",
         "pmtcmp: a: no pair compared: the 2 pictures expected from e are all missing or "
         "unreadable\n"},
        {"a PNG beside its PMT is a view of it, left out",
         [&](auto e, auto a) {
             both_crops(e, ".pmt", pmt);
             // Shares its stem with a PMT in the same folder, so the expected count stays at 2 and
             // does not become 3.
             write_file(e + "/s_1_0.png", crop_png(1, 0));
             both_crops(a, ".pmt", pmt);
         },
         0, "2 expected: 2 same, 0 differ, 0 missing",
         "pmtcmp: e: note: left out 1 PNG file that is no expected picture: s_1_0.png\n"},
        {"a view that does not show its PMT is said",
         [&](auto e, auto a) {
             both_crops(e, ".pmt", pmt);
             // Crop 0, 1 under the name of crop 1, 0: both are 15 x 10, but this one shows columns
             // 0 to 14 and not 1 to 15. The size gives nothing away; the pixels do. The status
             // stays 0, since a view is not part of the comparison.
             write_file(e + "/s_1_0.png", crop_png(0, 1));
             both_crops(a, ".pmt", pmt);
         },
         0, "2 expected: 2 same, 0 differ, 0 missing",
         "pmtcmp: e/s_1_0.png: note: a view of e/s_1_0.pmt, not compared, and "},
        {"a view whose PMT has nothing to compare with is still checked",
         [&](auto e, auto a) {
             both_crops(e, ".pmt", pmt);
             write_file(e + "/s_1_0.png", crop_png(0, 1));
             // Leaves s_1_0 without a partner while s_0_0 still makes a compared pair, so the
             // status is 1 and not the 2 of a run that compared nothing.
             write_file(a + "/s_0_0.pmt", crop_pmt(0, 0));
         },
         1, "2 expected: 1 same, 0 differ, 1 missing",
         "pmtcmp: e/s_1_0.png: note: a view of e/s_1_0.pmt, not compared, and "},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so that no file of one recipe is seen by the next.
        scratch_dir dir;
        fs::create_directory(dir / "e");
        fs::create_directory(dir / "a");
        c.make(dir / "e", dir / "a");
        // Run from inside the scratch folder with relative names, so that messages read "e" and
        // "a" and can be matched as fixed text.
        const run_result r = pmtcmp({"e", "a"}, dir.path);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out << r.err;
        std::string last = r.out;
        if (!last.empty())
            last.pop_back();
        // The final newline has to go first, or the last line would be found empty. With a single
        // line rfind gives npos, and npos + 1 wraps to 0, which keeps the whole line.
        last = last.substr(last.rfind('\n') + 1);
        EXPECT_EQ(last, c.last_out) << c.what;
        // rfind from position 0 can match only at the start, so this asks whether stderr begins
        // with c.err.
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << c.what << ": " << r.err;
        // With -s the verdict must be the same, whatever is printed.
        EXPECT_EQ(pmtcmp({"-s", "e", "a"}, dir.path).status, c.status) << c.what;
    }
}

// Names that are no regular file, on either side, never block and never hide:
// each is unreadable, with its reason, and the run is trouble.
TEST(PmtcmpFolders, NamesThatAreNoRegularFileAreTrouble)
{
    // Tries to make a node and does not ask for the user id, since even root may be refused this,
    // as in some containers.
    const bool can_mknod = [] {
        scratch_dir probe;
        return mknod((probe / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    }();
    struct hazard {
        const char* what;
        // Must leave something at path, where nothing exists when it is called. An ASSERT that
        // fails in here ends only this function, not the test around it.
        std::function<void(const std::string& path)> make;
        std::string reason;
    };
    std::vector<hazard> hazards = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "not a regular file (a device, a FIFO or a socket)"},
        {"a link to a FIFO",
         [](const std::string& p) {
             // The target lies in the compared folder too, but its name ends in .fifo, so it must
             // not add to the 2 expected.
             ASSERT_EQ(mkfifo((p + ".fifo").c_str(), 0600), 0);
             ASSERT_EQ(symlink((p + ".fifo").c_str(), p.c_str()), 0);
         },
         "not a regular file (a device, a FIFO or a socket)"},
        {"a directory", [](const std::string& p) { fs::create_directory(p); }, "Is a directory"},
        {"a link loop",
         [](const std::string& p) {
             // Each link points at the other. The first may be made while its target does not
             // exist yet, as symlink does not look at the target.
             ASSERT_EQ(symlink((p + ".loop").c_str(), p.c_str()), 0);
             ASSERT_EQ(symlink(p.c_str(), (p + ".loop").c_str()), 0);
         },
         std::strerror(ELOOP)},
    };
    if (can_mknod)
        hazards.push_back({"a link to a device",
                           [](const std::string& p) {
                               ASSERT_EQ(mknod((p + ".dev").c_str(), S_IFCHR | 0666, makedev(1, 3)),
                                         0);
                               ASSERT_EQ(symlink((p + ".dev").c_str(), p.c_str()), 0);
                           },
                           "not a regular file (a device, a FIFO or a socket)"});
    for (const hazard& h : hazards)
        for (const char* side : {"e", "a"}) {
            SCOPED_TRACE(std::string(h.what) + " in " + side);
            scratch_dir dir;
            fs::create_directory(dir / "e");
            fs::create_directory(dir / "a");
            both_crops(dir / "e", ".pmt", [](int m, int k) { return crop_pmt(m, k); });
            both_crops(dir / "a", ".pmt", [](int m, int k) { return crop_pmt(m, k); });
            // Only s_1_0 is replaced. s_0_0 stays good on both sides, so one pair is compared and
            // the status 2 can come only from the hazard.
            const std::string at = dir / (std::string(side) + "/s_1_0.pmt");
            // mkfifo, mknod, symlink and a directory all need the name to be free.
            fs::remove(at);
            h.make(at);
            // Taken after the setup, so the limit covers the run alone.
            const auto start = std::chrono::steady_clock::now();
            const run_result r = pmtcmp({"e", "a"}, dir.path);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
            EXPECT_EQ(r.status, 2) << r.out << r.err;
            // The whole of stderr is compared: one line, naming the side at fault, and no further
            // note.
            EXPECT_EQ(r.err, "pmtcmp: " + std::string(side) + "/s_1_0.pmt: " + h.reason + "\n");
            EXPECT_NE(r.out.find("2 expected: 1 same, 0 differ, 0 missing, 1 unreadable\n"),
                      std::string::npos)
                << r.out;
        }
    // Placed last so that the other hazards have run by now; a failure among them still counts as
    // a failure and is not turned into a skip.
    if (!can_mknod)
        GTEST_SKIP() << "making device nodes needs a privilege this user lacks; the rest passed";
}

// An actual folder that cannot be searched is trouble, not every file missing.
TEST(PmtcmpFolders, UnsearchableFolderIsTrouble)
{
    // Permission bits do not hold root back, so the folder would be searched as usual and nothing
    // would be refused.
    if (geteuid() == 0)
        GTEST_SKIP() << "root searches any folder; the ordinary-user run checks this";
    scratch_dir dir;
    fs::create_directory(dir / "e");
    fs::create_directory(dir / "a");
    both_crops(dir / "e", ".pmt", [](int m, int k) { return crop_pmt(m, k); });
    both_crops(dir / "a", ".pmt", [](int m, int k) { return crop_pmt(m, k); });
    // Read without execute: the names in the folder can still be listed, but no file in it can be
    // reached, which gives EACCES for each.
    ASSERT_EQ(chmod((dir / "a").c_str(), 0600), 0);
    const run_result r = pmtcmp({"e", "a"}, dir.path);
    // Given back before any check, so that the folder's contents can be deleted again however the
    // checks turn out.
    chmod((dir / "a").c_str(), 0700);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("pmtcmp: a/s_0_0.pmt: " + std::string(std::strerror(EACCES)) + "\n", 0),
              0u)
        << r.err;
    EXPECT_EQ(r.out.find(": missing:"), std::string::npos) << r.out;
}

// A note that every file of a folder comparison would repeat is said once.
// The README's demo folder (the crops, the sample and the PNGs its steps write
// beside them) against a perfect copy of the crops is the same; so it stays
// when a --diff picture, named like a crop of another set, is written there.
TEST(PmtcmpFolders, TheReadmeDemoFolderAgainstAPerfectCopy)
{
    scratch_dir dir;
    fs::create_directory(dir / "demo");
    fs::create_directory(dir / "mine");
    write_file(dir / "demo/sample.DJP", sample_djp());
    ASSERT_EQ(run_plorvane({"sample"}, dir / "demo").status, 0);
    for (const char* name : {"sample.DJP", "tst_7_7.pmt"}) {
        // Both extensions are four characters long, so cutting four leaves the stem: sample.DJP
        // becomes sample.png.
        const std::string png = std::string(name).substr(0, std::strlen(name) - 4) + ".png";
        ASSERT_EQ(
            run_program(PMT2PNG_BINARY, {"demo/" + std::string(name), "demo/" + png}, dir.path)
                .status,
            0);
    }
    // Copies the 64 crops only; the sample and the two PNGs stay behind in demo.
    for (const std::string& name : schedule_names())
        fs::copy_file(dir / ("demo/" + name), dir / ("mine/" + name));
    const std::string all_same = text("64 expected: 64 same, 0 differ, 0 missing\n");
    run_result r = pmtcmp({"demo", "mine"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(r.out.size() - all_same.size()), all_same);
    EXPECT_EQ(r.err, text("pmtcmp: demo: note: left out 2 PNG files that are no expected "
                          "pictures, such as sample.png\n"));

    write_file(dir / "other.pmt", crop_pmt(1, 0, true));
    write_file(dir / "this.pmt", crop_pmt(1, 0));
    // Status 1 because the two crops differ in their last pixel; the difference picture is written
    // all the same and lands among the demo files.
    EXPECT_EQ(pmtcmp({"--diff", "demo/d_0_0.png", "this.pmt", "other.pmt"}, dir.path).status, 1);
    r = pmtcmp({"demo", "mine"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(r.out.size() - all_same.size()), all_same);
    // Still 64 expected: the new picture only raises the left-out count from 2 to 3 and, sorting
    // before sample.png, becomes the example named.
    EXPECT_EQ(r.err, text("pmtcmp: demo: note: left out 3 PNG files that are no expected "
                          "pictures, such as d_0_0.png\n"));
}

TEST(PmtcmpFolders, RepeatedNoteIsSaidOnce)
{
    scratch_dir dir;
    fs::create_directory(dir / "e");
    fs::create_directory(dir / "a");
    both_crops(dir / "e", ".pmt", [](int m, int k) { return crop_pmt(m, k); });
    // Both PNGs carry transparency, so each would raise the same note; the pixels agree, and the
    // status stays 0.
    both_crops(dir / "a", ".png", [](int m, int k) { return crop_png(m, k, true, true); });
    const run_result r = pmtcmp({"e", "a"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "pmtcmp: a/s_0_0.png: note: transparency dropped (and in 1 more file)\n");
    EXPECT_EQ(pmtcmp({"-s", "e", "a"}, dir.path).err, "");
    // With a single pair there is no other file to count, so the note ends without the bracket.
    const run_result one = pmtcmp({"e/s_1_0.pmt", "a/s_1_0.png"}, dir.path);
    EXPECT_EQ(one.err, "pmtcmp: a/s_1_0.png: note: transparency dropped\n");
}

// A path that does not exist is said under its own name, on either side.
TEST(PmtcmpFolders, MissingArgumentIsNamed)
{
    scratch_dir dir;
    fs::create_directory(dir / "crops");
    // The same two names in both orders, and the message must not change with the side.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"crops", "nonexist"}, {"nonexist", "crops"}}) {
        const run_result r = pmtcmp(args, dir.path);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "pmtcmp: nonexist: No such file or directory\n");
    }
}

// A picture with no origin of its own is placed only where that is known.
TEST(PmtcmpPlacement, NoMadeUpPlace)
{
    scratch_dir dir;
    write_file(dir / "source.png", source_png());
    write_file(dir / "source.DJP", source_djp());
    write_file(dir / "crop.pmt", crop_pmt(3, 2));
    write_file(dir / "spoiled.pmt", crop_pmt(3, 2, true));
    // The pixels of crop.pmt without its origin. Only its partner or --at can tell where it
    // belongs.
    write_file(dir / "loose.png", crop_png(3, 2, false));
    // The first argument is the expected picture, and messages give the actual value first: "173,
    // not 172". With --at 4,1 the crop lies one column too far right, so its first pixel, 19,
    // meets 20, and all 11 * 10 = 110 pixels differ. Against crop.pmt, which has the same size,
    // loose.png needs no --at.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"crop.pmt", "source.png"}, 0, "", ""},
        {{"source.png", "crop.pmt"}, 0, "", ""},
        {{"spoiled.pmt", "source.png"},
         1,
         "spoiled.pmt source.png: 1 pixel differs, at (13, 10): 173, not 172\n  cause: tail: only "
         "the last column differs, in 1 of 10 rows, all 173\n",
         ""},
        {{"crop.pmt", "loose.png"}, 0, "", ""},
        {{"source.DJP", "loose.png"},
         2,
         "",
         "pmtcmp: loose.png: has no origin of its own (no oFFs chunk) and is smaller than "
         "source.DJP, so where it lies is not known; give its place with --at X,Y\n"},
        {{"loose.png", "source.DJP"},
         2,
         "",
         "pmtcmp: loose.png: has no origin of its own (no oFFs chunk) and is smaller than "
         "source.DJP, so where it lies is not known; compare it as ACTUAL, placed with --at X,Y\n"},
        {{"--at", "3,1", "source.DJP", "loose.png"}, 0, "", ""},
        {{"--at=4,1", "source.DJP", "loose.png"},
         1,
         "source.DJP loose.png: 110 pixels differ, first at (4, 1): 19, not 20, all in columns "
         "4-14, rows 1-10\n  cause: renumbered: the same picture with indices renumbered one to "
         "one, "
         "110 indices moved\n",
         ""},
        {{"--at", "3,1", "crop.pmt", "loose.png"}, 0, "", ""},
        {{"--at", "-2147483648,0", "crop.pmt", "loose.png"}, 2, "", ""},
    };
    for (const auto& c : cases) {
        const run_result r = pmtcmp(c.args, dir.path);
        EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args) << r.err;
        EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
        // A row of status 2 with no err leaves the wording open and checks only the status and
        // stdout; all other rows fix stderr in full.
        if (c.status != 2 || !c.err.empty()) {
            EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.args);
        }
    }
}

}  // namespace
