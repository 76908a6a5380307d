// pmtcmp --html: the report folder, what the page holds of the result, the
// views beside it, and where a report may not be written.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>

#include "png_support.h"
#include "test_support.h"

namespace {

run_result pmtcmp(const std::vector<std::string>& args, const std::string& cwd)
{
    return run_program(PMTCMP_BINARY, args, cwd);
}

std::uint8_t pixel(int row, int col) { return std::uint8_t(row * 16 + col); }

bytes palette()
{
    bytes p(768);
    for (int i = 0; i < 768; ++i)
        p[std::size_t(i)] = std::uint8_t(i * 7 + 3);
    return p;
}

// Crop m, k of a 16 x 12 picture, rows 2 to 9; with spoiled, one pixel changed.
bytes small_crop(int m, int k, bool spoiled = false)
{
    auto value = [spoiled, m](int row, int col) {
        return std::uint8_t(pixel(row, col) ^ (spoiled && row == 4 && col == m + 1 ? 0x40 : 0));
    };
    return expected_pmt(palette(), value, m, 2, 16 - m - k, 8);
}

std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A set of 2 x 2 crops in e/, and in a/ with one differing, one missing and
// one of a hostile name differing.
void write_folders(const scratch_dir& dir)
{
    std::filesystem::create_directories(dir / "e");
    std::filesystem::create_directories(dir / "a");
    for (int k = 0; k < 2; ++k)
        for (int m = 0; m < 2; ++m) {
            const std::string name = "tst_" + std::to_string(m) + "_" + std::to_string(k) + ".pmt";
            write_file(dir / ("e/" + name), small_crop(m, k));
            if (!(m == 0 && k == 1))
                write_file(dir / ("a/" + name), small_crop(m, k, m == 1 && k == 0));
        }
    write_file(dir / "e/x<b>&\"y'.pmt", small_crop(2, 2));
    write_file(dir / "a/x<b>&\"y'.pmt", small_crop(2, 2, true));
}

TEST(PmtcmpReport, PageAndViewsSayTheResult)
{
    scratch_dir dir;
    write_folders(dir);
    const run_result r = pmtcmp({"-s", "--html", "rep", "e", "a"}, dir.path);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(list_dir(dir / "rep"),
              (std::vector<std::string>{"index.html", "view-0001.png", "view-0002.png"}));
    const bytes file = read_file(dir / "rep/index.html");
    const std::string page(file.begin(), file.end());
    EXPECT_NE(page.find("<h1>pmtcmp: 5 expected: 2 same, 2 differ, 1 missing</h1>"),
              std::string::npos)
        << page;
    // One cell per crop, coloured by its result; those not the same link to
    // their section.
    EXPECT_EQ(count(page, "<td class="), 4u);
    EXPECT_EQ(count(page, "<td class=\"same\""), 2u);
    std::smatch link;
    ASSERT_TRUE(std::regex_search(page, link,
                                  std::regex("<td class=\"differs\" title=\"e/tst_1_0.pmt\">"
                                             "<a href=\"#(r[0-9]+)\">X</a></td>")))
        << page;
    const std::string section = "<section class=\"record differs\" id=\"" + link[1].str() +
                                "\">\n<h3>e/tst_1_0.pmt</h3>\n<pre>e/tst_1_0.pmt a/tst_1_0.pmt: "
                                "1 pixel differs, at (2, 4)";
    EXPECT_NE(page.find(section), std::string::npos) << page;
    EXPECT_NE(page.find("<td class=\"missing\" title=\"e/tst_0_1.pmt\"><a href=\"#"),
              std::string::npos);
    EXPECT_NE(page.find("e/tst_0_1.pmt: missing: no a/tst_0_1.pmt, .png or .djp"),
              std::string::npos);
    EXPECT_NE(page.find("<pre class=\"rule\">rule: "), std::string::npos);
    // The hostile name is escaped everywhere, never markup.
    EXPECT_EQ(page.find("x<b>"), std::string::npos);
    EXPECT_NE(page.find("<h3>e/x&lt;b&gt;&amp;&quot;y&#39;.pmt</h3>"), std::string::npos);
    // Each view is the --diff view of its pair, at the size the page gives it.
    const run_result same_view =
        pmtcmp({"-s", "--diff", "tst_1_0.png", "e/tst_1_0.pmt", "a/tst_1_0.pmt"}, dir.path);
    EXPECT_EQ(same_view.status, 1);
    EXPECT_TRUE(read_file(dir / "rep/view-0001.png") == read_file(dir / "tst_1_0.png"));
    const decoded_png view = decode_png(read_file(dir / "rep/view-0001.png"));
    EXPECT_NE(page.find("<img class=\"view\" src=\"view-0001.png\" width=\"" +
                        std::to_string(view.width) + "\" height=\"" + std::to_string(view.height) +
                        "\""),
              std::string::npos);
}

// A view or the page that cannot be written (here past a file-size limit,
// as on a full disk) makes the run trouble, said for each file.
TEST(PmtcmpReport, AFileOfTheReportNotWrittenIsTrouble)
{
    scratch_dir dir;
    write_folders(dir);
    ASSERT_EQ(pmtcmp({"-s", "--html", "whole", "e", "a"}, dir.path).status, 1);
    const auto view = (long long)std::min(std::filesystem::file_size(dir / "whole/view-0001.png"),
                                          std::filesystem::file_size(dir / "whole/view-0002.png"));
    const auto page = (long long)std::filesystem::file_size(dir / "whole/index.html");
    ASSERT_LT(page + 256, view) << "the page must be the smaller file for this test";
    ASSERT_LT(1024, page);
    const struct {
        const char* what;
        long long limit;
        std::vector<std::string> lost;
    } cases[] = {
        {"every file", 1024, {"view-0001.png", "view-0002.png", "index.html"}},
        {"the views", page + 256, {"view-0001.png", "view-0002.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string rep = std::string("rep-") + std::to_string(c.limit);
        const run_result r = run_program(PMTCMP_BINARY, {"-s", "--html", rep, "e", "a"}, dir.path,
                                         {.file_size_limit = c.limit});
        EXPECT_EQ(r.status, 2) << r.err;
        for (const std::string& name : c.lost) {
            EXPECT_NE(r.err.find("pmtcmp: " + rep + "/" + name + ": "), std::string::npos) << r.err;
            EXPECT_FALSE(std::filesystem::exists(dir / (rep + "/" + name)));
        }
        if (c.lost.size() == 2) {  // the page, written, says which views are missing
            const bytes file = read_file(dir / (rep + "/index.html"));
            const std::string text(file.begin(), file.end());
            EXPECT_EQ(count(text, "<p class=\"noview\">No view: view-000"), 2u) << text;
        }
    }
}

// A difference picture of --diff that cannot be written (a folder stands in
// its way, as a full disk or a read-only folder would stop it) loses nothing
// else: the pair keeps its verdict and its line, the failure is said, and the
// run is trouble.
TEST(PmtcmpReport, ADifferencePictureNotWrittenLosesNothingElse)
{
    scratch_dir dir;
    write_folders(dir);
    std::filesystem::create_directories(dir / "d/tst_1_0.png");
    const run_result r = pmtcmp({"--diff", "d", "e", "a"}, dir.path);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("pmtcmp: d/tst_1_0.png: the difference picture could not be written: "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("e/tst_1_0.pmt a/tst_1_0.pmt: 1 pixel differs"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("5 expected: 2 same, 2 differ, 1 missing\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("1 unreadable"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("no pair compared"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "d/x<b>&\"y'.png"));  // the other pair's
}

// The same onto a folder the user may not write to. Root may write anywhere,
// so only an ordinary user meets this.
TEST(PmtcmpReport, ADifferencePictureOntoAReadOnlyFolderLosesNothingElse)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into any directory; this runs for an ordinary user";
    scratch_dir dir;
    write_folders(dir);
    std::filesystem::create_directories(dir / "d");
    std::filesystem::permissions(dir / "d", std::filesystem::perms(0555));
    const run_result r = pmtcmp({"--diff", "d", "e", "a"}, dir.path);
    std::filesystem::permissions(dir / "d", std::filesystem::perms(0755));
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("pmtcmp: d/tst_1_0.png: the difference picture could not be written: "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("5 expected: 2 same, 2 differ, 1 missing\n"), std::string::npos) << r.out;
}

// And onto a full disk: a small tmpfs, filled. Mounting one needs root; an
// ordinary user meets the read-only folder above instead.
TEST(PmtcmpReport, ADifferencePictureOntoAFullDiskLosesNothingElse)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root; an ordinary user has the read-only folder";
    scratch_dir dir;
    write_folders(dir);
    const std::string full = dir / "full";
    std::filesystem::create_directories(full);
    if (std::system(("mount -t tmpfs -o size=16k tmpfs '" + full + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no tmpfs could be mounted here";
    struct unmount {
        std::string at;
        ~unmount() { (void)std::system(("umount '" + at + "'").c_str()); }
    } after{full};
    if (std::FILE* f = std::fopen((full + "/filler").c_str(), "wb")) {
        const char block[4096] = {};
        while (std::fwrite(block, 1, sizeof block, f) == sizeof block && std::fflush(f) == 0)
            ;
        std::fclose(f);
    }
    const run_result r = pmtcmp({"--diff", "full", "e", "a"}, dir.path);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("pmtcmp: full/tst_1_0.png: the difference picture could not be written: "
                         "No space left on device"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("5 expected: 2 same, 2 differ, 1 missing\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("no pair compared"), std::string::npos) << r.err;
}

// Every file of a folder, by name.
std::map<std::string, bytes> files_of(const std::filesystem::path& folder)
{
    std::map<std::string, bytes> files;
    for (const std::string& name : list_dir(folder))
        files[name] = read_file(folder / name);
    return files;
}

// Two runs into one folder at once: one report, whole, never a mix of the
// two; the other run is refused, or came after.
TEST(PmtcmpReport, TwoRunsIntoOneFolderNeverMix)
{
    scratch_dir dir;
    write_folders(dir);
    // a second actual folder, whose pairs differ elsewhere
    std::filesystem::create_directories(dir / "b");
    for (const std::string& name : list_dir(dir / "a"))
        write_file(dir / ("b/" + name), small_crop(2, 2, true));
    for (const char* actual : {"a", "b"}) {
        const std::string rep = std::string("alone-") + actual;
        ASSERT_EQ(pmtcmp({"-s", "--html", rep, "e", actual}, dir.path).status, 1);
    }
    const std::map<std::string, bytes> alone[] = {files_of(dir / "alone-a"),
                                                  files_of(dir / "alone-b")};
    ASSERT_NE(alone[0], alone[1]);
    int refused = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::filesystem::remove_all(dir / "rep");
        const child_run first =
            start_program(PMTCMP_BINARY, {"-s", "--html", "rep", "e", "a"}, dir.path);
        const child_run second =
            start_program(PMTCMP_BINARY, {"-s", "--html", "rep", "e", "b"}, dir.path);
        const run_result r[] = {wait_program(first), wait_program(second)};
        for (const run_result& one : r) {
            ASSERT_TRUE(one.status == 1 || one.status == 2) << one.err;
            if (one.status == 2) {
                EXPECT_NE(one.err.find("another pmtcmp is writing a report into it"),
                          std::string::npos)
                    << one.err;
                ++refused;
            }
        }
        ASSERT_TRUE(r[0].status == 1 || r[1].status == 1);
        std::map<std::string, bytes> now = files_of(dir / "rep");
        // The page names the folder it was written as: compare it as rep.
        EXPECT_TRUE(now == alone[0] || now == alone[1]) << "a mixed folder";
    }
    RecordProperty("refused", refused);
}

// Only the first 256 pairs that differ get a view; the rest are listed.
TEST(PmtcmpReport, ViewsForTheFirst256)
{
    scratch_dir dir;
    std::filesystem::create_directories(dir / "e");
    std::filesystem::create_directories(dir / "a");
    for (int k = 0; k < 17; ++k)
        for (int m = 0; m < 17; ++m) {
            const std::string name = "s_" + std::to_string(m) + "_" + std::to_string(k) + ".pmt";
            auto value = [](int row, int col) { return std::uint8_t(row * 40 + col); };
            auto other = [](int row, int col) { return std::uint8_t(row * 40 + col + 1); };
            write_file(dir / ("e/" + name), expected_pmt(palette(), value, m, 0, 40 - m - k, 3));
            write_file(dir / ("a/" + name), expected_pmt(palette(), other, m, 0, 40 - m - k, 3));
        }
    std::filesystem::create_directories(dir / "d");
    const run_result r = pmtcmp({"-s", "--html", "rep", "--diff", "d", "e", "a"}, dir.path);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> files = list_dir(dir / "rep");
    ASSERT_EQ(files.size(), 257u);
    EXPECT_EQ(files.back(), "view-0256.png");
    const bytes file = read_file(dir / "rep/index.html");
    const std::string page(file.begin(), file.end());
    EXPECT_EQ(count(page, "<img class=\"view\""), 256u);
    EXPECT_EQ(count(page, "No view: only the first 256 pairs that differ get a view."), 33u);
    EXPECT_EQ(count(page, "<td class=\"differs\""), 289u);
    // The first 256 in the result's order (by k, then m) get them, not the
    // first by name: s_16_0 has one, s_0_16 has none.
    EXPECT_EQ(count(page, "alt=\"e/s_16_0.pmt a/s_16_0.pmt"), 1u);
    EXPECT_EQ(count(page, "alt=\"e/s_0_16.pmt a/s_0_16.pmt"), 0u);
    // Each view shows its own pair: the same PNG as that pair's --diff view.
    const std::regex view("src=\"(view-[0-9]+\\.png)\"[^>]* alt=\"e/([^ ]+)\\.pmt ");
    int matched = 0;
    for (std::sregex_iterator it(page.begin(), page.end(), view), end; it != end; ++it, ++matched)
        EXPECT_TRUE(read_file(dir / ("rep/" + (*it)[1].str())) ==
                    read_file(dir / ("d/" + (*it)[2].str() + ".png")))
            << (*it)[1].str() << " is not the view of " << (*it)[2].str();
    EXPECT_EQ(matched, 256);
    // A report with every view it may hold is a report of pmtcmp's: the next
    // run takes the folder.
    const run_result again = pmtcmp({"-s", "--html", "rep", "e", "a"}, dir.path);
    EXPECT_EQ(again.status, 1) << again.err;
    EXPECT_EQ(again.err, "");
}

// Each pair is read once: a picture read from standard input has its view,
// drawn from what was compared (it was "read once, for the comparison").
TEST(PmtcmpReport, ViewsComeFromWhatWasRead)
{
    scratch_dir dir;
    write_file(dir / "a.pmt", small_crop(1, 0, true));
    write_file(dir / "e.pmt", small_crop(1, 0));
    run_options from_input;
    from_input.input = dir / "e.pmt";
    const run_result r =
        run_program(PMTCMP_BINARY, {"-s", "--html", "rep", "-", "a.pmt"}, dir.path, from_input);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(list_dir(dir / "rep"), (std::vector<std::string>{"index.html", "view-0001.png"}));
    const bytes file = read_file(dir / "rep/index.html");
    const std::string page(file.begin(), file.end());
    EXPECT_TRUE(std::regex_search(page, std::regex("src=\"view-0001.png\"[^>]* alt=\"- a.pmt: ")))
        << page;
    EXPECT_EQ(count(page, "No view"), 0u);
}

// The folder is made, or must be empty or an earlier report, which is
// replaced whole; anything else is left as it is, before any comparison.
TEST(PmtcmpReport, WhereAReportMayGo)
{
    const struct {
        const char* what;
        std::function<void(const scratch_dir&)> before;
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {"a folder made", {}, {"--html", "new", "e", "a"}, 1, ""},
        {"an empty folder",
         [](const scratch_dir& d) { std::filesystem::create_directory(d / "new"); },
         {"--html", "new", "e", "a"},
         1,
         ""},
        {"a folder of other files",
         [](const scratch_dir& d) {
             std::filesystem::create_directory(d / "new");
             write_file(d / "new/notes.txt", from_string("mine"));
         },
         {"--html", "new", "e", "a"},
         2,
         "pmtcmp: new: neither empty nor a report of pmtcmp's (it holds notes.txt); it is left "
         "as it is\n"},
        {"an index.html of someone else's",
         [](const scratch_dir& d) {
             std::filesystem::create_directory(d / "new");
             write_file(d / "new/index.html", from_string("<!DOCTYPE html>\n<p>mine</p>\n"));
         },
         {"--html", "new", "e", "a"},
         2,
         "pmtcmp: new: neither empty nor a report of pmtcmp's (it holds index.html); it is left "
         "as it is\n"},
        {"a file",
         [](const scratch_dir& d) { write_file(d / "new", from_string("mine")); },
         {"--html", "new", "e", "a"},
         2,
         "pmtcmp: new: not a folder, which --html makes or writes into\n"},
        {"the expected folder",
         {},
         {"--html", "e", "e", "a"},
         2,
         "pmtcmp: e: is an input folder; it is left as it is\n"},
        {"--diff's folder",
         [](const scratch_dir& d) { std::filesystem::create_directory(d / "d"); },
         {"--diff", "d", "--html", "d", "e", "a"},
         2,
         "pmtcmp: d: is --diff's folder too; a report needs its own\n"},
        {"a folder that does not exist below", {}, {"--html", "no/such", "e", "a"}, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        write_folders(dir);
        if (c.before)
            c.before(dir);
        const auto before = list_dir(dir.path);
        const run_result r = pmtcmp(c.args, dir.path);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 2) {
            EXPECT_EQ(r.out, "") << "nothing compared";
            if (!c.err.empty()) {
                EXPECT_EQ(r.err, c.err);
            }
            EXPECT_EQ(list_dir(dir.path), before);
            if (std::filesystem::is_directory(dir / "new")) {
                EXPECT_EQ(list_dir(dir / "new").size(), 1u);
            }
            EXPECT_FALSE(std::filesystem::exists(dir / "d/index.html"));
        } else {
            EXPECT_TRUE(std::filesystem::exists(dir / "new/index.html")) << r.err;
        }
    }

    // An earlier report is replaced whole: its views of pairs that now agree go.
    scratch_dir dir;
    write_folders(dir);
    ASSERT_EQ(pmtcmp({"-s", "--html", "rep", "e", "a"}, dir.path).status, 1);
    ASSERT_EQ(list_dir(dir / "rep").size(), 3u);
    write_file(dir / "a/tst_1_0.pmt", small_crop(1, 0));
    write_file(dir / "a/x<b>&\"y'.pmt", small_crop(2, 2));
    write_file(dir / "a/tst_0_1.pmt", small_crop(0, 1));
    EXPECT_EQ(pmtcmp({"-s", "--html", "rep", "e", "a"}, dir.path).status, 0);
    EXPECT_EQ(list_dir(dir / "rep"), std::vector<std::string>{"index.html"});
    // A pair mode input in the report's folder is never written over.
    write_file(dir / "rep/view-0001.png", read_file(dir / "e/tst_0_0.pmt"));
    const run_result onto =
        pmtcmp({"--html", "rep", "rep/view-0001.png", "e/tst_0_0.pmt"}, dir.path);
    EXPECT_EQ(onto.status, 2);
    EXPECT_TRUE(read_file(dir / "rep/view-0001.png") == read_file(dir / "e/tst_0_0.pmt"));
}

}  // namespace
