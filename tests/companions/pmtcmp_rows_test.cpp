// Sets cut in both directions: pmtcrops names each crop PREFIX_m_k_t_b and
// pmtcmp takes such a folder for one set of four indices where the files'
// origins say so (each at one offset from its m and t), and for a set of two
// indices of a longer prefix where they do not.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Cuts a set of the 48 x 40 sample into e, with these options.
void cut_set(const scratch_dir& dir, std::vector<std::string> options)
{
    ASSERT_EQ(run_program(PMTSAMPLE_BINARY, {"--size", "48x40", "pic.djp"}, dir.path).status, 0);
    fs::create_directory(dir / "e");
    options.insert(options.end(), {"--directory", "e", "pic.djp"});
    const run_result r = run_program(PMTCROPS_BINARY, options, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
}

// Copies e to a, each file whose name ends so with its last pixel changed.
void copy_spoiling(const scratch_dir& dir, const std::string& ending)
{
    fs::create_directory(dir / "a");
    for (const std::string& name : list_dir(dir / "e")) {
        bytes file = read_file(dir / ("e/" + name));
        if (name.size() >= ending.size() &&
            name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            file.back() ^= 1;
        write_file(dir / ("a/" + name), file);
    }
}

TEST(PmtcmpRows, ASetOfFourIndicesIsOneSetWithItsRowsAndItsRule)
{
    scratch_dir dir;
    cut_set(dir, {"--left", "0-2", "--right", "0-1", "--top", "4-6", "--bottom", "1-2"});
    ASSERT_EQ(list_dir(dir / "e").size(), 36u);
    copy_spoiling(dir, "_5_1.pmt");  // first row 5, bottom trim 1: odd y and even heights
    const run_result text = run_program(PMTCMP_BINARY, {"e", "a"}, dir.path);
    EXPECT_EQ(text.status, 1) << text.err;
    for (const char* line : {"tst_m_k_5_1.pmt: left offset m across, right trim k down",
                             "tst_m_k_6_2.pmt: left offset m across, right trim k down",
                             "36 expected: 30 same, 6 differ, 0 missing"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
    EXPECT_EQ(text.out.find("tst_0_0_m_k"), std::string::npos)
        << text.out;  // no set by two indices
    const run_result json = run_program(PMTCMP_BINARY, {"--json", "e", "a"}, dir.path);
    EXPECT_NE(json.out.find("\"m\":1,\"k\":0,\"t\":5,\"b\":1,\"result\":\"differs\""),
              std::string::npos)
        << json.out.substr(0, 2000);
    EXPECT_NE(json.out.find("{\"set\":\"tst\",\"extension\":\".pmt\",\"expected\":36"),
              std::string::npos)
        << json.out;
    // The HTML report: a table for each (t, b), each crop's mark in its own.
    const run_result html = run_program(PMTCMP_BINARY, {"--html", "report", "e", "a"}, dir.path);
    EXPECT_EQ(html.status, 1) << html.err;
    const bytes page_bytes = read_file(dir / "report/index.html");
    const std::string page(page_bytes.begin(), page_bytes.end());
    const std::size_t table = page.find("<h2>tst_m_k_5_1.pmt</h2>"),
                      next = page.find("<h2>tst_m_k_6_1.pmt</h2>");
    ASSERT_NE(table, std::string::npos) << page;
    ASSERT_NE(next, std::string::npos) << page;
    std::size_t marks = 0;
    for (std::size_t at = page.find("class=\"differs\"", table); at < next;
         at = page.find("class=\"differs\"", at + 1))
        ++marks;
    EXPECT_EQ(marks, 6u) << page;
}

TEST(PmtcmpRows, APrefixEndingInTwoNumbersStaysASetOfTwoIndices)
{
    // v_1_2_m_k reads as four indices too (v, m 1, k 2, t m, b k), but its
    // origins do not lie at one offset from those m and t.
    scratch_dir dir;
    cut_set(dir, {"--left", "0-3", "--right", "0-2", "--prefix", "v_1_2"});
    copy_spoiling(dir, "_2.pmt");
    const run_result r = run_program(PMTCMP_BINARY, {"e", "a"}, dir.path);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("v_1_2_m_k.pmt: left offset m across, right trim k down"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("12 expected: 8 same, 4 differ"), std::string::npos) << r.out;
}

}  // namespace
