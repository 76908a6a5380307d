// What the companions say of names and counts: names that are not UTF-8, or
// hold controls, told apart in the JUnit and on the page and harmless on a
// terminal; a count of one said in the singular.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "on_this_system.h"
#include "png_support.h"
#include "reports/utf8.h"
#include "sample/sample_picture.h"
#include "test_support.h"

namespace {

std::uint8_t pixel(int row, int col) { return std::uint8_t(row * 16 + col); }

bytes palette()
{
    bytes p(768);
    for (int i = 0; i < 768; ++i)
        p[std::size_t(i)] = std::uint8_t(i * 3 + 1);
    return p;
}

bytes picture(bool spoiled)
{
    return expected_pmt(
        palette(),
        [spoiled](int r, int c) { return std::uint8_t(pixel(r, c) ^ (spoiled && r == 3)); }, 0, 0,
        16, 8);
}

std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::string text_of(const std::string& path)
{
    const bytes b = read_file(path);
    return std::string(b.begin(), b.end());
}

// Names that valid_utf8 turns alike (both "\ufffd\ufffd.pmt"), a set whose
// prefix is not UTF-8, and names with non-characters and C1 controls: each
// differs from its actual file.
TEST(Names, ToldApartInTheJunitAndOnThePage)
{
    scratch_dir dir;
    std::filesystem::create_directories(dir / "e");
    std::filesystem::create_directories(dir / "a");
    const std::string names[] = {"\xff\xfe.pmt", "\xc0\xaf.pmt", "\xff_0_0.pmt", "q\"<&_0_0.pmt",
                                 "u\xc2\x85v\xef\xbf\xbew\x7f\x01\x1f\r.pmt"};
    for (const std::string& name : names) {
        write_file(dir / ("e/" + name), picture(false));
        write_file(dir / ("a/" + name), picture(true));
    }
    const run_result r =
        run_program(PMTCMP_BINARY, {"-s", "--junit", "r.xml", "--html", "rep", "e", "a"}, dir.path);
    ASSERT_EQ(r.status, 1) << r.err;
    const std::string xml = text_of(dir / "r.xml");
    EXPECT_NE(xml.find(" file_bytes=\"" + hex_bytes("e/\xff\xfe.pmt") + "\""), std::string::npos)
        << xml;
    EXPECT_NE(xml.find(" file_bytes=\"" + hex_bytes("e/\xc0\xaf.pmt") + "\""), std::string::npos);
    EXPECT_NE(xml.find("<testsuite name=\"\xef\xbf\xbd_m_k.pmt\" file_bytes=\"" +
                       hex_bytes("\xff_m_k.pmt") + "\""),
              std::string::npos)
        << xml;
    const std::string page = text_of(dir / "rep/index.html");
    EXPECT_NE(page.find("(bytes " + hex_bytes("e/\xff\xfe.pmt") + ")"), std::string::npos);
    EXPECT_NE(page.find("(bytes " + hex_bytes("e/\xc0\xaf.pmt") + ")"), std::string::npos);
    EXPECT_NE(page.find("(bytes " + hex_bytes("\xff_m_k.pmt") + ")"), std::string::npos)
        << "the set's heading";
    // A set's prefix with markup in it is escaped in every attribute and title.
    EXPECT_EQ(page.find("q\"<&"), std::string::npos);
    EXPECT_NE(page.find("q&quot;&lt;&amp;_m_k.pmt"), std::string::npos);
    EXPECT_EQ(xml.find("q\"<&"), std::string::npos);
    // No non-character and no control of a name reaches the page or the XML raw.
    for (const std::string& raw : {std::string("\xc2\x85"), std::string("\xef\xbf\xbe"),
                                   std::string("\x7f"), std::string("\x01"), std::string("\x1f")}) {
        EXPECT_EQ(page.find(raw), std::string::npos) << hex_bytes(raw);
        EXPECT_EQ(xml.find(raw), std::string::npos) << hex_bytes(raw);
    }
}

// Names that show alike in the XML and on the page (a control byte shown as
// ?, a line end as a space) carry their bytes there, so that each still
// identifies its file.
TEST(Names, NamesThatShowAlikeCarryTheirBytes)
{
    if (on_windows)
        GTEST_SKIP() << "Windows allows no control byte in a name";
    scratch_dir dir;
    std::filesystem::create_directories(dir / "e");
    std::filesystem::create_directories(dir / "a");
    // Also the non-characters of planes past the first, U+1FFFE and U+10FFFF.
    const std::string plane_1 = "p\xf0\x9f\xbf\xbe.pmt", plane_16 = "p\xf4\x8f\xbf\xbf.pmt";
    for (const std::string n : {"q?mark.pmt", "q\x01mark.pmt", "n l.pmt", "n\nl.pmt",
                                plane_1.c_str(), plane_16.c_str()}) {
        write_file(dir / ("e/" + n), picture(false));
        write_file(dir / ("a/" + n), picture(true));
    }
    const run_result r =
        run_program(PMTCMP_BINARY, {"-s", "--junit", "r.xml", "--html", "rep", "e", "a"}, dir.path);
    ASSERT_EQ(r.status, 1) << r.err;
    const std::string xml = text_of(dir / "r.xml"), page = text_of(dir / "rep/index.html");
    for (const std::string& n :
         {std::string("q\x01mark.pmt"), std::string("n\nl.pmt"), plane_1, plane_16}) {
        EXPECT_NE(xml.find(" file_bytes=\"" + hex_bytes("e/" + n) + "\""), std::string::npos)
            << xml;
        EXPECT_NE(page.find("(bytes " + hex_bytes("e/" + n) + ")"), std::string::npos);
    }
    for (const std::string& raw :
         {std::string("\xf0\x9f\xbf\xbe"), std::string("\xf4\x8f\xbf\xbf")}) {
        EXPECT_EQ(xml.find(raw), std::string::npos) << hex_bytes(raw);
        EXPECT_EQ(page.find(raw), std::string::npos) << hex_bytes(raw);
    }
    for (const std::string n : {"q?mark.pmt", "n l.pmt"}) {
        EXPECT_EQ(xml.find(" file_bytes=\"" + hex_bytes("e/" + n) + "\""), std::string::npos);
        EXPECT_EQ(page.find("(bytes " + hex_bytes("e/" + n) + ")"), std::string::npos);
    }
}

// A name with ESC and a colour's sequence: escaped wherever pmtcmp says it.
TEST(Names, HarmlessOnATerminal)
{
    scratch_dir dir;
    std::filesystem::create_directories(dir / "e");
    std::filesystem::create_directories(dir / "a");
    const std::string red = "\x1b[31mred\x9b\xc2\x9b.pmt";
    write_file(dir / ("e/" + red), picture(false));  // missing from a/
    write_file(dir / "e/x.pmt", picture(false));
    write_file(dir / "a/x.pmt", from_string("Pm\x08"));  // unreadable
    const std::string shown = "\\x1b[31mred\\x9b\\xc2\\x9b.pmt";
    const run_result r = run_program(PMTCMP_BINARY, {"e", "a"}, dir.path);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.out.find("e/" + shown + ": missing: no a/" + shown), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    const run_result bad = run_program(PMTCMP_BINARY, {"e/" + red, "a/x.pmt"}, dir.path);
    EXPECT_EQ(bad.err.find('\x1b'), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("pmtcmp: a/x.pmt: "), std::string::npos) << bad.err;
    const run_result usage = run_program(PMTCMP_BINARY, {"--\x1b[2J"}, dir.path);
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err.find('\x1b'), std::string::npos) << usage.err;
}

// No name forges a line or passes for another: a newline, a CR, ESC, DEL,
// U+0085, U+009B, a byte of no UTF-8 and a backslash before "x1b" in a
// pair's names give one line each, each told from the others, on standard
// output; and JSON carries none of them raw.
TEST(Names, NoNameForgesALineOrPassesForAnother)
{
    if (on_windows)
        GTEST_SKIP() << "Windows allows no control byte in a name";
    const std::string names[] = {
        "x\n64 expected: 1 same, 0 differ, 0 missing\ny.pmt",
        "c\rr.pmt",
        "e\x1b.pmt",
        "d\x7f.pmt",
        "n\xc2\x85l.pmt",
        "c\xc2\x9bsi.pmt",
        "f\xff.pmt",
        "bs\\x1b.pmt",
    };
    scratch_dir dir;
    std::filesystem::create_directories(dir / "e");
    std::filesystem::create_directories(dir / "a");
    for (const std::string& n : names) {
        write_file(dir / ("e/" + n), picture(false));
        write_file(dir / ("a/" + n), picture(true));
    }
    const run_result r = run_program(PMTCMP_BINARY, {"e", "a"}, dir.path);
    EXPECT_EQ(r.status, 1) << r.err;
    std::vector<std::string> pair_lines;
    std::size_t start = 0;
    for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
        if (r.out.compare(start, 2, "e/") == 0)
            pair_lines.push_back(r.out.substr(start, end - start));
    EXPECT_EQ(pair_lines.size(), std::size(names)) << r.out;
    EXPECT_EQ(r.out.find("\n64 expected"), std::string::npos) << r.out;  // no forged line
    for (const std::string& raw :
         {std::string("\r"), std::string("\x1b"), std::string("\x7f"), std::string("\xc2\x85"),
          std::string("\xc2\x9b"), std::string("\xff")})
        EXPECT_EQ(r.out.find(raw), std::string::npos) << hex_bytes(raw);
    // Each name told apart: ESC and a backslash before "x1b" are not alike.
    EXPECT_NE(r.out.find("e/e\\x1b.pmt a/e\\x1b.pmt: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("e/bs\\\\x1b.pmt a/bs\\\\x1b.pmt: "), std::string::npos) << r.out;
    std::sort(pair_lines.begin(), pair_lines.end());
    EXPECT_EQ(std::unique(pair_lines.begin(), pair_lines.end()), pair_lines.end());
    const std::string json = run_program(PMTCMP_BINARY, {"--json", "e", "a"}, dir.path).out;
    for (const std::string& raw :
         {std::string("\x7f"), std::string("\xc2\x85"), std::string("\xc2\x9b")})
        EXPECT_EQ(json.find(raw), std::string::npos) << hex_bytes(raw);
    EXPECT_NE(json.find("n\\u0085l.pmt"), std::string::npos) << json.substr(0, 300);
    // On standard error too: a name with a line end in it stays on its line.
    const run_result bad = run_program(PMTCMP_BINARY, {"e/" + names[0], "nothing"}, dir.path);
    EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
}

// A count of one in the singular, of two in the plural: the bytes a DJP
// lacks, and the PNG files a folder comparison leaves out (in its note and
// on its page).
TEST(Words, OneInTheSingular)
{
    for (const int n : {1, 2}) {
        SCOPED_TRACE(n);
        scratch_dir dir;
        bytes djp = sample_djp();
        djp.resize(djp.size() - std::size_t(n));
        write_file(dir / "short.DJP", djp);
        const std::string unit = n == 1 ? " byte" : " bytes";
        const run_result shown = run_program(PMT2PNG_BINARY, {"short.DJP", "out.png"}, dir.path);
        EXPECT_EQ(shown.err, "pmt2png: short.DJP: note: DJP file cut short by " +
                                 std::to_string(n) + unit + ", read as 0\n");
        write_file(dir / "full.DJP", sample_djp());
        const run_result compared = run_program(PMTCMP_BINARY, {"full.DJP", "short.DJP"}, dir.path);
        EXPECT_NE(compared.err.find("a DJP cut short by " + std::to_string(n) + unit + ";"),
                  std::string::npos)
            << compared.err;
    }
    for (const int n : {0, 1, 2}) {
        SCOPED_TRACE(n);
        scratch_dir dir;
        std::filesystem::create_directories(dir / "e");
        std::filesystem::create_directories(dir / "a");
        write_file(dir / "e/tst_0_0.pmt", picture(false));
        write_file(dir / "a/tst_0_0.pmt", picture(true));
        for (int i = 0; i < n; ++i)
            write_file(dir / ("e/other" + std::to_string(i) + ".png"), bytes{});
        const run_result r =
            run_program(PMTCMP_BINARY, {"-s", "--html", "rep", "e", "a"}, dir.path);
        const std::string page = text_of(dir / "rep/index.html");
        const std::string words = n == 1 ? "left out 1 PNG file that is no expected picture: "
                                         : "left out " + std::to_string(n) +
                                               " PNG files that are no expected pictures, such as ";
        EXPECT_EQ(page.find(words) != std::string::npos, n > 0) << page;
        EXPECT_EQ(page.find("left out 1 PNG files"), std::string::npos);
        EXPECT_EQ(count(page, "left out "), n > 0 ? 1u : 0u);
    }
}

}  // namespace
