// The check's engine on values built here, without files: the cause finder on
// small pictures with one fault each, the rule finder on sets of crops, and
// the three outputs of one result, which must agree.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "diagnosis/cause.h"
#include "diagnosis/result_builder.h"
#include "diagnosis/set_rule.h"
#include "reports/reports.h"
#include "views/bitmap_font.h"
#include "views/difference_view.h"

namespace {

using pixel_fn = std::function<int(int x, int y)>;

// Calls pixel(x, y) row by row and stores the results without padding between rows, so the row
// pitch is the width. Each result is cut to a byte, so a function that runs past 255 wraps: y * 64
// + x on 64 columns repeats itself after 4 rows.
picture make_picture(int w, int h, const pixel_fn& pixel)
{
    picture p;
    p.format = pmt_format;
    p.width = w;
    p.height = h;
    p.has_origin = true;
    // Widened before the multiplication, so that the product is not formed in int.
    p.pixels.resize(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.pixels[std::size_t(y) * w + x] = std::uint8_t(pixel(x, y));
    return p;
}

// Returns a reference, so the faults below can both read and write through it. Nothing is checked:
// an x at or past the width lands in a later row.
std::uint8_t& at(picture& p, int x, int y) { return p.pixels[std::size_t(y) * p.width + x]; }

// Pictures that faults show on differently: every pixel its own value (small
// ones), no pixel 0, rows repeating in bands of 50 as the bundled sample's
// do, and smooth, where a shift leaves most of a row as it was.
int own(int x, int y) { return y * 24 + x; }
// Values run from 1 to 250, so a fault that writes 0 changes each pixel it touches and the counts
// of differing columns come out exact.
int nonzero(int x, int y) { return 1 + (x + 3 * y) % 250; }
// Three fields packed in a byte: the band in bits 5-7, the quarter of the width in bits 3-4, x % 8
// below. At (600, 196) that is 3 << 5 | 3 << 3 | 0 = 120; at 640 x 393 the largest is 7, 3 and 7,
// or 255, so nothing wraps.
int banded(int x, int y) { return (y / 50) << 5 | (x / 160) << 3 | x % 8; }
// The value steps once in 8 columns, so a shift by 3 alters just the pixels within 3 columns of a
// step, those with x % 8 of 5, 6 or 7.
int smooth(int x, int y) { return (x / 8 + y) % 256; }

// One fault and the words it must lead to. The fault edits a copy of the expected picture in
// place; cause is compared whole, so a change of wording in describe_cause shows up here.
struct cause_case {
    const char* what;
    int w, h;
    pixel_fn expected;
    std::function<void(picture&)> fault;
    std::string cause;
};

// The answer wanted when a kind would be true of some differences but not of all, as with a
// reversal that has one further wrong pixel.
const std::string other = "other: no single kind accounts for every difference";

// Clears the columns from `from` up to but not including `to`: 136 to 200 is 64 columns, 51 to 100
// is 49.
void fill_columns(picture& p, int from, int to)
{
    for (int y = 0; y < p.height; ++y)
        for (int x = from; x < to; ++x)
            at(p, x, y) = 0;
}

TEST(CauseFinder, NamesOnlyWhatIsTrueOfEveryDifference)
{
    // Several cases stand in pairs on both sides of a bound: a tail may have 64 columns but not
    // 65, and 49 of 100 but not 50, which is half the width. When a limit in the cause finder
    // moves, both cases of its pair need another look.
    const cause_case cases[] = {
        {"one pixel of a 24 x 2 picture: no stride, no renumbering", 24, 2, own,
         [](picture& p) { at(p, 10, 1) ^= 0x40; }, other},
        {"two pixels, each moved index shown once", 24, 4, own,
         [](picture& p) { at(p, 5, 1) = 200, at(p, 17, 2) = 201; }, other},
        {"two indices swapped, each shown by two pixels", 24, 4,
         [](int x, int y) { return (y * 24 + x) % 48; },
         [](picture& p) {
             // Both exchanges are decided from the old value in one expression; two passes would
             // turn the new 7s back into 5s. The 96 pixels take 48 values, so 5 and 7 occur twice
             // each and 4 pixels differ, enough to support a renumbering.
             for (auto& v : p.pixels)
                 v = v == 5 ? 7 : v == 7 ? 5 : v;
         },
         "renumbered: the same picture with indices renumbered one to one, 2 indices moved"},
        {"the first row shifted by 3 on a smooth picture", 640, 393, smooth,
         [](picture& p) {
             // Going left to right reads x + 3 before it is overwritten. Columns 637-639 have no
             // source and keep their values, so 79 of the 80 blocks of 8 columns show 3 changed
             // pixels: the 237 in the expected words.
             for (int x = 0; x + 3 < 640; ++x)
                 at(p, x, 0) = at(p, x + 3, 0);
         },
         "top: only the first row differs, in 237 of 640 columns, shifted by 3"},
        {"a garbage row in the middle", 640, 393, banded,
         [](picture& p) {
             // XOR with a nonzero value changes the whole row. Row 196 lies inside the band of
             // rows 150-199, so the same indices stand unchanged in the rows around it and a
             // one-to-one renumbering cannot be true.
             for (int x = 0; x < 640; ++x)
                 at(p, x, 196) ^= 0x5A;
         },
         other},
        {"a wrong column 40 columns from the right", 640, 393, banded,
         [](picture& p) {
             // Columns 601-639 still match. Reaching back 40 columns from the right edge would be
             // within the limit of 64, but a tail has to be true of the columns it claims.
             for (int y = 0; y < 393; ++y)
                 at(p, 600, y) ^= 0x33;
         },
         other},
        {"a tail of 64 columns", 200, 20, nonzero, [](picture& p) { fill_columns(p, 136, 200); },
         "tail: only the last 64 columns differ, all 0"},
        {"a tail of 65 columns is too wide", 200, 20, nonzero,
         [](picture& p) { fill_columns(p, 135, 200); }, other},
        {"a tail of 49 columns of 100", 100, 20, nonzero,
         [](picture& p) { fill_columns(p, 51, 100); },
         "tail: only the last 49 columns differ, all 0"},
        {"a tail of half the width is too wide", 100, 20, nonzero,
         [](picture& p) { fill_columns(p, 50, 100); }, other},
        {"a head must reach column 0", 100, 20, nonzero, [](picture& p) { fill_columns(p, 1, 4); },
         other},
        {"a tail must reach the last column", 100, 20, nonzero,
         [](picture& p) { fill_columns(p, 90, 99); }, other},
        {"the last 2 rows of 10", 30, 10, nonzero,
         [](picture& p) {
             // The picture has no 0 of its own, so all 60 pixels of rows 8 and 9 differ and the
             // band is reported without a count of columns.
             for (int x = 0; x < 30; ++x)
                 at(p, x, 8) = at(p, x, 9) = 0;
         },
         "bottom: only the last 2 rows differ, all 0"},
        {"a pixel in the last column: a tail in 1 row", 30, 10, nonzero,
         [](picture& p) { at(p, 29, 4) = 0; },
         "tail: only the last column differs, in 1 of 10 rows, all 0"},
        {"rows moved down by 2", 16, 12, [](int x, int y) { return y * 16 + x; },
         [](picture& p) {
             // Bottom row first, so that each source row is still the original; from the top, row
             // 4 would receive row 0 again through row 2. Rows 0 and 1 have no source and stay as
             // expected.
             for (int y = 11; y >= 2; --y)
                 for (int x = 0; x < 16; ++x)
                     at(p, x, y) = at(p, x, y - 2);
         },
         "rows: each column moved by 2 rows down (actual row y holds expected row y - 2)"},
        {"rows in reverse order", 16, 12, [](int x, int y) { return y * 16 + x; },
         [](picture& p) {
             // The source is a copy because the rows are exchanged: in place, row 6 would read row
             // 5 after row 5 had already been given row 6.
             const picture e = p;
             for (int y = 0; y < 12; ++y)
                 for (int x = 0; x < 16; ++x)
                     at(p, x, y) = e.pixels[std::size_t(11 - y) * 16 + x];
         },
         "rows: in reverse order (actual row y holds expected row height - 1 - y): the picture "
         "upside down"},
        {"rows reversed but one", 16, 12, [](int x, int y) { return y * 16 + x; },
         [](picture& p) {
             const picture e = p;
             for (int y = 0; y < 12; ++y)
                 for (int x = 0; x < 16; ++x)
                     at(p, x, y) = e.pixels[std::size_t(11 - y) * 16 + x];
             // The reversal puts 7 * 16 + 3 = 115 at (3, 4) and this makes it 114. The expected
             // picture has 67 there, so the pixel still differs but the reversal no longer
             // explains it.
             at(p, 3, 4) ^= 1;
         },
         other},
        {"a stale tail: the row above's pixels", 64, 16, [](int x, int y) { return y * 64 + x; },
         [](picture& p) {
             // From the bottom up, so that a row takes the original tail of the row above and not
             // one already replaced. Row 0 has no row above, hence 15 of 16 rows; neighbouring
             // rows are 64 apart in value, so all 8 columns differ in those.
             for (int y = 15; y >= 1; --y)
                 for (int x = 56; x < 64; ++x)
                     at(p, x, y) = at(p, x, y - 1);
         },
         "tail: only the last 8 columns differ, in 15 of 16 rows, the row above's pixels"},
        {"each row shifted by 2 to the right", 40, 6, own,
         [](picture& p) {
             // Right to left, so that column x - 2 is read before it is overwritten. Columns 0 and
             // 1 keep their values and do not differ.
             for (int y = 0; y < 6; ++y)
                 for (int x = 39; x >= 2; --x)
                     at(p, x, y) = at(p, x - 2, y);
         },
         "shift: each row moved by 2 columns to the right (actual column x holds expected "
         "column x - 2)"},
        // The bound of "more than half": a shift by 2 of a 4-wide picture
        // predicts its first 2 columns; the last 2 have no source and differ.
        {"a shift that predicts exactly half of the differing pixels", 4, 4, own,
         [](picture& p) {
             // The largest expected value is 3 * 24 + 3 = 75, so 202 and 203 in the last two
             // columns are sure to differ. All 16 pixels differ and the shift predicts 8 of them,
             // which is not more than half.
             for (int y = 0; y < 4; ++y)
                 for (int x = 0; x < 4; ++x)
                     at(p, x, y) = std::uint8_t(x < 2 ? own(x + 2, y) : 200 + x);
         },
         other},
        {"a shift that predicts one more than half", 4, 4, own,
         [](picture& p) {
             for (int y = 0; y < 4; ++y)
                 for (int x = 0; x < 4; ++x)
                     at(p, x, y) = std::uint8_t(x < 2 ? own(x + 2, y) : 200 + x);
             // Now 15 pixels differ and the shift still predicts 8, just over half.
             at(p, 3, 0) = std::uint8_t(own(3, 0));  // one unpredicted pixel the same
         },
         "shift: each row moved by 2 columns to the left (actual column x holds expected "
         "column x + 2)"},
        {"rows read with a pitch of 3 more", 40, 6, [](int x, int y) { return (y * 40 + x) % 256; },
         [](picture& p) {
             const auto in = p.pixels;
             for (std::size_t n = 0; n < in.size(); ++n) {
                 // Row n / 40 is taken to start at a multiple of 43: pixel 50, row 1 and column
                 // 10, reads index 43 + 10 = 53.
                 const std::size_t from = n / 40 * 43 + n % 40;
                 // The last row starts at 5 * 43 = 215, so from its column 25 on the source lies
                 // past the 240 pixels and 0 is stored instead.
                 p.pixels[n] = from < in.size() ? in[from] : 0;
             }
         },
         "stride: rows read with a pitch of 43, not 40"},
    };
    // Runs the steps in the order they depend on each other: compare_pictures fills the record and
    // detail, find_cause works on those, and describe_cause puts the outcome into words. A failed
    // ASSERT ends the whole test, a failed EXPECT just marks its case.
    for (const cause_case& c : cases) {
        const picture e = make_picture(c.w, c.h, c.expected);
        picture a = e;
        c.fault(a);
        outcome found;
        ASSERT_EQ(compare_pictures(e, a, false, found), place_known) << c.what;
        // Guards the table itself: a fault that changed no pixel would leave nothing to find a
        // cause for.
        ASSERT_TRUE(found.record.pixels) << c.what;
        // Both pictures are handed over as a pointer and a row pitch. The pitch is the width
        // because make_picture leaves no padding.
        find_cause({e.pixels.data(), std::size_t(c.w)}, {a.pixels.data(), std::size_t(c.w)}, 0,
                   found.record, found.detail);
        EXPECT_EQ(describe_cause(found.record.cause, found.detail, c.w), c.cause) << c.what;
    }
}

// plorvane's 64 crops of a 640-wide picture, or pmtcrops's offsets 0-15 of a
// crop at x = 1, 200 wide; differs(x, width, m, k) says which differ.
std::vector<crop_fact> crops(bool from_a_crop,
                             const std::function<bool(long long, int, int, int)>& differs)
{
    std::vector<crop_fact> out;
    // m cuts from the left and k from the right, so the end of a crop, x + width, depends on k
    // alone: 640 - k, or 201 - k for the set cut at x = 1. There, m = 2 and k = 3 give x = 3 and
    // width 195.
    const int n = from_a_crop ? 16 : 8, x0 = from_a_crop ? 1 : 0, w = from_a_crop ? 200 : 640;
    for (int k = 0; k < n; ++k)
        for (int m = 0; m < n; ++m)
            out.push_back({.m = m,
                           .k = k,
                           .x = x0 + m,
                           .width = w - m - k,
                           .differs = differs(x0 + m, w - m - k, m, k)});
    return out;
}

TEST(RuleFinder, FindsTheSimplestRuleOnWhereTheCropLies)
{
    // The rule is sought in the crop's place in the picture, not in m and k. With k % 4 == 1 the
    // ends are 639 and 635, both 3 modulo 4. In the set cut at x = 1, ends at 200 and 192 come
    // from k = 1 and 9, so a rule on k would give another remainder than the rule on end.
    const struct {
        const char* what;
        bool from_a_crop;
        std::function<bool(long long, int, int, int)> differs;
        std::string rule;
    } cases[] = {
        {"odd widths", false, [](long long, int w, int, int) { return w % 2 == 1; },
         "width % 2 == 1"},
        {"odd x, in plorvane's set", false, [](long long x, int, int, int) { return x % 2 == 1; },
         "x % 2 == 1"},
        {"odd x, in a set cut at x = 1: x, not m", true,
         [](long long x, int, int, int) { return x % 2 == 1; }, "x % 2 == 1"},
        {"k % 4 == 1 is where the crop ends", false,
         [](long long, int, int, int k) { return k % 4 == 1; }, "end % 4 == 3"},
        {"every crop", false, [](long long, int, int, int) { return true; }, "all 64 differ"},
        {"one crop", false, [](long long, int, int m, int k) { return m == 3 && k == 4; },
         "none of that form fits the 1 that differ"},
        {"ends at a multiple of 8, in a set cut at x = 1: end, not k", true,
         [](long long x, int w, int, int) { return (x + w) % 8 == 0; }, "end % 8 == 0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe_rule(find_rule(crops(c.from_a_crop, c.differs))), c.rule) << c.what;
    // With no differing crop there is nothing to describe, so the kind is tested and not the
    // words.
    EXPECT_EQ(find_rule(crops(false, [](long long, int, int, int) { return false; })).kind,
              PLV_RULE_NONE);
}

// The widest modulus the search tries, 64: offsets 0-79, of which 5 and 69
// differ (x % 32 == 5 would call 37 too).
TEST(RuleFinder, SearchesModuliUpTo64)
{
    std::vector<crop_fact> set;
    // The right edge is fixed at 200, so width % 64 == 3 picks out the same two crops, of widths
    // 195 and 131. The expected words pin down that x is the field named.
    for (int m = 0; m < 80; ++m)
        set.push_back({.m = m, .k = 0, .x = m, .width = 200 - m, .differs = m % 64 == 5});
    EXPECT_EQ(describe_rule(find_rule(set)), "x % 64 == 5");
}

// A compared outcome: the same, or a last column of 0.
outcome compared(const std::string& name, bool differs, int x = 0, int width = 16)
{
    // Fills an outcome by hand, without running a comparison, so that the reports are tested on
    // known values.
    outcome o;
    o.expected = "e/" + name;
    o.actual = "a/" + name;
    plv_record& r = o.record;
    r.result = differs ? PLV_OUTCOME_DIFFERS : PLV_OUTCOME_SAME;
    // The three areas are alike, 4 rows starting at row 5, so a report's coordinates can be told
    // apart from plain offsets in the crop.
    r.expected_area = r.actual_area = r.compared = {x, 5, width, 4};
    if (differs) {
        // One difference per row, in the last column, expected 9 and actual 0. Both crops used
        // below, x = 0 with width 16 and x = 1 with width 15, put it in column 15.
        for (int y = 5; y <= 8; ++y)
            note_difference(r, x + width - 1, y, 9, 0);
        r.has_cause = 1;
        // Cleared first, so that the fields not set here have known values.
        r.cause = plv_cause{};
        r.cause.kind = PLV_CAUSE_TAIL;
        r.cause.columns = 1;  // a band of one column, in every row
        r.cause.predicted = -1;
        o.detail.value = 0;  // every differing pixel 0
    }
    return o;
}

TEST(Reports, TextJsonAndJunitSayOneResult)
{
    outcome missing;
    missing.expected = "e/a_10_0.pmt";
    missing.record.result = PLV_OUTCOME_MISSING;
    missing.reason = "no a/a_10_0.pmt, .png or .djp";
    // Its record.result is left as constructed, and the three reports are expected to count it as
    // unreadable.
    outcome unreadable;
    unreadable.expected = "e/a_2_0.pmt";
    unreadable.trouble_name = "a/a_2_0.pmt";
    unreadable.reason = "damaged";
    // Given out of order: the result puts them in the set's order, m by number.
    const std::vector<outcome> outcomes = {missing, compared("z.pmt", true),
                                           compared("a_1_0.pmt", true, 1, 15), unreadable,
                                           compared("a_0_0.pmt", false)};
    // The 2 comes back as left_out in the last JSON line. The result must be given to free_result
    // once the reports have been made.
    plv_result* result = make_result(outcomes, {}, {true, 2, "sample.png", ""});
    ASSERT_EQ(result->record_count, 5u);
    // z.pmt carries no m and k in its name, so it joins no set, though it still counts among the
    // records and in the totals.
    ASSERT_EQ(result->set_count, 1u);
    // Differing and missing outcomes get lines of their own; the same and the unreadable one show
    // up in the grid and the totals alone. Columns 3-9 of the grid are blank because no such crop
    // was expected. The rule rests on the two compared crops: x = 0 is the same, x = 1 differs.
    EXPECT_EQ(text_report(*result),
              "e/a_1_0.pmt a/a_1_0.pmt: 4 pixels differ, first at (15, 5): 0, not 9, all in "
              "columns 15-15, rows 5-8\n"
              "  cause: tail: only the last column differs, all 0\n"
              "e/a_10_0.pmt: missing: no a/a_10_0.pmt, .png or .djp\n"
              "e/z.pmt a/z.pmt: 4 pixels differ, first at (15, 5): 0, not 9, all in columns "
              "15-15, rows 5-8\n"
              "  cause: tail: only the last column differs, all 0\n"
              "a_m_k.pmt: left offset m across, right trim k down\n"
              "marks: . same, X differs, - missing, ! unreadable\n"
              " k\\m   0  1  2  3  4  5  6  7  8  9 10\n"
              "   0   .  X  !                       -\n"
              "rule: x % 2 == 1\n"
              "causes: tail 1\n"
              "5 expected: 1 same, 2 differ, 1 missing, 1 unreadable\n");
    const std::string json = json_report(*result);
    std::vector<std::string> lines;
    // Relies on the text ending in a newline: the last find then gives size - 1, and the 1 added
    // makes `at` equal to the size, which ends the loop.
    for (std::size_t at = 0; at < json.size(); at = json.find('\n', at) + 1)
        lines.push_back(json.substr(at, json.find('\n', at) - at));
    // Five records, one set and the totals. This is an ASSERT because the checks after it index up
    // to lines[6].
    ASSERT_EQ(lines.size(), 7u) << json;
    EXPECT_EQ(lines[0], R"({"expected":"e/a_0_0.pmt","actual":"a/a_0_0.pmt","m":0,"k":0,)"
                        R"("result":"same"})");
    // 79 is the length of the expected beginning; the cause further along the line is looked for
    // separately.
    EXPECT_EQ(lines[1].substr(0, 79),
              R"({"expected":"e/a_1_0.pmt","actual":"a/a_1_0.pmt","m":1,"k":0,"result":"differs")");
    EXPECT_NE(lines[1].find(R"("cause":{"kind":"tail","columns":1,"value":0})"), std::string::npos);
    EXPECT_EQ(lines[2], R"({"expected":"e/a_2_0.pmt","actual":null,"m":2,"k":0,)"
                        R"("result":"unreadable","reason":"damaged"})");
    // The missing outcome has a reason too, but in the JSON just the unreadable one is expected to
    // carry it.
    EXPECT_EQ(lines[3], R"({"expected":"e/a_10_0.pmt","actual":null,"m":10,"k":0,)"
                        R"("result":"missing"})");
    EXPECT_EQ(lines[4].substr(0, 30), R"({"expected":"e/z.pmt","actual")");
    // Compared means same plus differ, here 2; with one missing and one unreadable that makes the
    // 4 expected.
    EXPECT_EQ(lines[5], R"({"set":"a","extension":".pmt","expected":4,"compared":2,"same":1,)"
                        R"("differ":1,"missing":1,"unreadable":1,)"
                        R"("rule":{"field":"x","modulus":2,"op":"==","value":1},)"
                        R"("causes":{"tail":1}})");
    EXPECT_EQ(lines[6], R"({"expected":5,"compared":3,"same":1,"differ":2,"missing":1,)"
                        R"("unreadable":1,"left_out":2})");
    const std::string xml = junit_report(*result);
    // Failures are the 2 that differ; errors are the missing and the unreadable one, which could
    // not be compared at all.
    EXPECT_NE(xml.find("<testsuites name=\"pmtcmp\" tests=\"5\" failures=\"2\" errors=\"2\">"),
              std::string::npos);
    // The set becomes one suite, with its rule and causes as properties. A crop that is the same
    // is an empty testcase, which JUnit readers take as passed.
    EXPECT_NE(xml.find("<testsuite name=\"a_m_k.pmt\" tests=\"4\" failures=\"1\" errors=\"2\">\n"
                       "    <properties>\n"
                       "      <property name=\"rule\" value=\"x % 2 == 1\"/>\n"
                       "      <property name=\"causes\" value=\"tail 1\"/>\n"
                       "    </properties>\n"
                       "    <testcase name=\"a_0_0\" classname=\"a_m_k.pmt\"/>\n"
                       "    <testcase name=\"a_1_0\""),
              std::string::npos)
        << xml;
    // The record outside the set is gathered in a suite of its own, so the suites' tests, 4 and 1,
    // add up to the 5 above.
    EXPECT_NE(xml.find("<testsuite name=\"others\" tests=\"1\" failures=\"1\" errors=\"0\">"),
              std::string::npos);
    EXPECT_NE(xml.find("  cause: tail: only the last column differs, all 0\n</failure>"),
              std::string::npos);
    free_result(result);
}

// The view's words: only printable ASCII drawn, a long line cut with "...",
// and nothing drawn outside the picture.
TEST(BitmapFont, FitsAndDrawsText)
{
    // room counts characters. The two UTF-8 bytes of the accented letter and the tab each become a
    // question mark. Ten digits in a room of 9 keep 6 and spend 3 on the dots; in a room of 2
    // there is space for dots alone.
    const struct {
        std::string text;
        int room;
        std::string shown;
    } cases[] = {
        {"tst_0_1.pmt", 20, "tst_0_1.pmt"},
        {"caf\xC3\xA9\t", 20, "caf???"},
        {"0123456789", 10, "0123456789"},
        {"0123456789", 9, "012345..."},
        {"0123456789", 2, ".."},
        {"0123456789", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fit_text(c.text, c.room), c.shown) << c.text << " in " << c.room;

    // "|" is the middle column, all 7 rows; at scale 2 from (-4, 1) in 8 x 8,
    // its columns 0-1 land at x 0-1 and rows 1-14 are cut at the bottom.
    std::vector<std::uint8_t> rgb(8 * 8 * 3, 0);
    const std::uint8_t white[3] = {255, 255, 255};
    // The glyph's middle column, 2, covers 4-5 at scale 2 and moves to 0-1. Pixels left of the
    // picture must be dropped: written by plain index arithmetic they would land at the end of the
    // row above and show in the drawing.
    draw_text(rgb.data(), 8, 8, -4, 1, "|", 2, white);
    std::string drawn;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            drawn += rgb[std::size_t(y * 8 + x) * 3] ? '#' : '.';
    EXPECT_EQ(drawn, "........##......##......##......##......##......##......##......");

    // Glyphs the right way round: L's bar at the left and its foot at the
    // bottom; 7's top across and its foot at the bottom left only.
    for (const auto& [glyph, lit, dark] : {std::tuple{"L", std::pair{0, 6}, std::pair{4, 0}},
                                           std::tuple{"L", std::pair{4, 6}, std::pair{4, 3}},
                                           std::tuple{"7", std::pair{4, 0}, std::pair{4, 6}},
                                           std::tuple{"7", std::pair{0, 0}, std::pair{0, 6}}}) {
        // A fresh black cell for each check, exactly one glyph in size, so nothing lit by an
        // earlier glyph is left in it.
        std::vector<std::uint8_t> cell(cell_width * cell_height * 3, 0);
        draw_text(cell.data(), cell_width, cell_height, 0, 0, glyph, 1, white);
        // Takes column and row, and reads the red byte alone, which is enough since the text is
        // drawn in white.
        auto on = [&](std::pair<int, int> p) {
            return cell[std::size_t(p.second * cell_width + p.first) * 3] != 0;
        };
        EXPECT_TRUE(on(lit)) << glyph << " at " << lit.first << "," << lit.second;
        // The dark pixels do the work against wrong orientation: an L mirrored left to right or
        // turned upside down would light (4, 0), the first one tested.
        EXPECT_FALSE(on(dark)) << glyph << " at " << dark.first << "," << dark.second;
    }
}

// The view's close-up strip: for a fault of 1 to 3 columns in a small cut,
// not for one of 4.
TEST(DifferenceView, ACloseUpForFaultsOfOneToThreeColumns)
{
    for (const int columns : {1, 2, 3, 4}) {
        SCOPED_TRACE(columns);
        const picture e = make_picture(100, 60, [](int x, int y) { return x + y * 3; });
        // Adds 1 in columns 50 to 49 + columns of each row. The sums pass 255 and wrap, but adding
        // 1 still changes the stored byte, so the fault has exactly the width wanted.
        const picture a = make_picture(100, 60, [columns](int x, int y) {
            return x + y * 3 + (x >= 50 && x < 50 + columns ? 1 : 0);
        });
        outcome c;
        // view_of_differences takes the record filled here, so the comparison has to come first
        // and succeed.
        ASSERT_EQ(compare_pictures(e, a, true, c), place_known);
        const difference_view view = view_of_differences(e, a, c.record, "caption");
        // A width of 0 stands for no close-up strip.
        EXPECT_EQ(view.close_up.width > 0, columns <= 3);
    }
}

}  // namespace

namespace {

// What a pair that differs only in a PMT header's fixed fields says, in the
// text's line and in its view's caption: the byte, from the one record the
// comparison filled (the view's caption once left it out).
TEST(Reports, AHeaderOnlyDifferenceIsSaidInTheTextAndTheCaption)
{
    picture e = make_picture(16, 4, [](int x, int y) { return x + y; });
    e.format = pmt_format;
    e.has_fixed_fields = true;
    std::copy_n(standard_fixed_fields(), sizeof e.fixed_fields, e.fixed_fields);
    picture a = e;
    // 30 counts from the start of the header, while the array starts at pmt_zero_words_at, so that
    // is subtracted to get the index. The pixels are untouched, which leaves this byte as the one
    // difference.
    a.fixed_fields[30 - pmt_zero_words_at] = 7;
    outcome o;
    o.expected = "e.pmt";
    o.actual = "a.pmt";
    ASSERT_EQ(compare_pictures(e, a, true, o), place_known);
    // differs has to say yes although no pixel does, or the pair would pass as the same.
    ASSERT_TRUE(differs(o));
    o.record.result = PLV_OUTCOME_DIFFERS;
    const plv_record r = record_with_strings(o);
    EXPECT_EQ(r.what, PLV_WHAT_HEADER);
    EXPECT_EQ(view_caption(r, o.detail), "e.pmt a.pmt: header byte 30: 7, not 0");
    // Same words as the caption plus the line end, and no cause line, since no pixels differ.
    EXPECT_EQ(record_lines(r, o.detail), "e.pmt a.pmt: header byte 30: 7, not 0\n");
}

}  // namespace

namespace {

// A name's quote and backslash escaped in the JSON, so that it cannot end
// its string early; a control byte as \u00XX.
TEST(Reports, JsonEscapesQuotesInNames)
{
    outcome o = compared("q.pmt", false);
    // The name holds quotes, a backslash and the byte 1. The hex escape ends at the dot, which is
    // no hex digit.
    o.expected = "e/say \"hi\"\\\x01.pmt";
    plv_result* result = make_result({o}, {}, {});
    const std::string json = json_report(*result);
    // json is a string of its own, so the result can be freed before the check and is released
    // even when that check fails.
    free_result(result);
    EXPECT_NE(json.find(R"("expected":"e/say \"hi\"\\\u0001.pmt")"), std::string::npos) << json;
}

}  // namespace
