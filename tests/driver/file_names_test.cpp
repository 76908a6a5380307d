#include <gtest/gtest.h>

#include "driver/file_names.h"

namespace {

struct name_case {
    std::string path;
    std::size_t file_part;  // expected offset of the file-name part
    std::string completed;  // expected result of completing with "DJP"
};

void PrintTo(const name_case& c, std::ostream* os) { *os << testing::PrintToString(c.path); }

const name_case name_cases[] = {
    {"pic", 0, "pic.DJP"},
    {"pic.djp", 0, "pic.djp"},
    {"pic.", 0, "pic."},
    {"", 0, ".DJP"},
    {"old.dir\\pic", 8, "old.dir\\pic.DJP"},
    {"a:pic", 2, "a:pic.DJP"},
    {"d.x/pic", 4, "d.x/pic.DJP"},
    {"d.x/pic.y", 4, "d.x/pic.y"},
    {"a:b\\c/pic", 6, "a:b\\c/pic.DJP"},
    {"dir/", 4, "dir/.DJP"},
    // 0x95 0x5C is one Shift-JIS character: its 0x5C is no separator, so the '.'
    // before it stays in the file-name part.
    {"\x95\x5C", 0, "\x95\x5C.DJP"},
    {"x.\x95\x5Cy", 0, "x.\x95\x5Cy"},
    {"d.x\\\x95\x5Cy", 4, "d.x\\\x95\x5Cy.DJP"},
    {"x.\x81\x5C\x81\x5C", 0, "x.\x81\x5C\x81\x5C"},
    // The ends of the lead-byte ranges, 0x81-0x9F and 0xE0-0xFC: inside them the
    // 0x5C after is a trail byte; just outside, a separator.
    {"d.\x9F\x5Cy", 0, "d.\x9F\x5Cy"},
    {"d.\xE0\x5Cy", 0, "d.\xE0\x5Cy"},
    {"d.\xFC\x5Cy", 0, "d.\xFC\x5Cy"},
    {"d.\x80\x5Cy", 4, "d.\x80\x5Cy.DJP"},
    {"d.\xA0\x5Cy", 4, "d.\xA0\x5Cy.DJP"},
    {"d.\xDF\x5Cy", 4, "d.\xDF\x5Cy.DJP"},
    {"d.\xFD\x5Cy", 4, "d.\xFD\x5Cy.DJP"},
    // A lead byte at the very end is a character of its own.
    {"d.x/pic\x95", 4, "d.x/pic\x95.DJP"},
    {"\xE0", 0, "\xE0.DJP"},
    // A lead byte followed by a byte that cannot trail it does not hide that byte.
    {"d.\x95/pic", 4, "d.\x95/pic.DJP"},
    {"d.\x95:pic", 4, "d.\x95:pic.DJP"},
    // UTF-8: "d." + HIRAGANA A + "/pic"; the '/' after it still separates.
    {"d.\xE3\x81\x82/pic", 6, "d.\xE3\x81\x82/pic.DJP"},
    {"\xE3\x81\x82.d/\xE3\x81\x82", 6, "\xE3\x81\x82.d/\xE3\x81\x82.DJP"},
};

class NameCase : public testing::TestWithParam<name_case> {};

TEST_P(NameCase, FileNamePartAndDefaultExtension)
{
    const name_case& c = GetParam();
    EXPECT_EQ(file_name_part(c.path.c_str()), c.file_part);
    std::string path = c.path + std::string(4, '\0');  // room for the extension
    EXPECT_STREQ(add_default_extension(path.data(), "DJP"), c.completed.c_str());
}

INSTANTIATE_TEST_SUITE_P(Table, NameCase, testing::ValuesIn(name_cases));

// Every byte after a lead byte, before a 0x5C: a trail byte (0x40-0x7E,
// 0x80-0xFC) makes one character with the lead, and the 0x5C after them
// separates; a byte that cannot trail stands alone, and where it is a lead
// byte itself it takes the 0x5C as its own trail, which then separates
// nothing.
TEST(FileNamePart, EveryByteAfterALeadByte)
{
    auto trail = [](int b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); };
    auto lead = [](int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); };
    for (int b = 1; b < 256; ++b) {
        const std::string path = std::string("d.\x95") + char(b) + "\x5Cy";
        const bool separated = trail(b) || !lead(b);
        EXPECT_EQ(file_name_part(path.c_str()), separated ? 5u : 0u) << "byte " << b;
    }
}

TEST(DefaultExtension, AppendsItInTheCaseGiven)
{
    char path[8] = "pic";
    EXPECT_STREQ(add_default_extension(path, "djp"), "pic.djp");
}

}  // namespace
