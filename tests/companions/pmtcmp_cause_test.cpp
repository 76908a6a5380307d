// pmtcmp says what the bug is: a table of converters, each with one alignment
// fault and written here, is run over a set of crops; pmtcmp must name the
// fault's cause, with its figures, for one pair it breaks, and the rule that
// picks out exactly the crops it breaks, and no other cause for any pair. Run
// on plorvane's set of the banded sample (rows repeat in bands of 50, so a
// fault of rows shows only where a band starts) and on a 16 x 16 set from a
// crop of it (its x and end are not m and width - k).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>

#include "sample/sample_picture.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// A crop's pixels as a converter sees them: w x h, and the crop's left column
// in the source.
struct crop_pixels {
    int w, h, x;
    bytes at;
    std::uint8_t& operator()(int col, int row) { return at[std::size_t(row) * w + col]; }
};

struct fault {
    const char* what;
    void (*convert)(crop_pixels& c, int m, int k);
    // What pmtcmp says: the cause of pair (m, k), and the rule, for each set.
    int m, k;
    std::string cause;
    std::string rule_narrow, rule_wide;
};

void tail_of_width_mod_4_left_0(crop_pixels& c, int, int)
{
    for (int y = 0; y < c.h; ++y)
        for (int x = c.w - c.w % 4; x < c.w; ++x)
            c(x, y) = 0;
}

void shift_one_column_for_odd_x(crop_pixels& c, int, int)
{
    if (c.x % 2 == 0)
        return;
    for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x + 1 < c.w; ++x)
            c(x, y) = c(x + 1, y);
        c(c.w - 1, y) = 0;
    }
}

void rows_read_with_pitch_rounded_up_to_4(crop_pixels& c, int, int)
{
    const std::size_t pitch = std::size_t((c.w + 3) & ~3);
    const bytes in = c.at;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const std::size_t n = std::size_t(y) * pitch + std::size_t(x);
            c(x, y) = n < in.size() ? in[n] : 0;
        }
}

void two_indices_swapped(crop_pixels& c, int, int)
{
    for (std::uint8_t& v : c.at)
        v = v == 9 ? 10 : v == 10 ? 9 : v;
}

void end_rounded_down_to_8(crop_pixels& c, int, int)
{
    const int end = (c.x + c.w) & ~7;
    for (int y = 0; y < c.h; ++y)
        for (int x = std::max(0, end - c.x); x < c.w; ++x)
            c(x, y) = 0;
}

void head_to_a_multiple_of_4_left_0(crop_pixels& c, int, int)
{
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < (4 - c.x % 4) % 4; ++x)
            c(x, y) = 0;
}

void last_row_lost(crop_pixels& c, int, int)
{
    for (int x = 0; x < c.w; ++x)
        c(x, c.h - 1) = 0;
}

void one_pixel_in_one_crop(crop_pixels& c, int m, int k)
{
    if (m == 3 && k == 4)
        c(20, 20) ^= 0x55;
}

void a_garbage_row_in_the_middle(crop_pixels& c, int, int)
{
    for (int x = 0; x < c.w; ++x)
        c(x, c.h / 2) ^= 0x5A;
}

void a_wrong_column_40_from_the_right(crop_pixels& c, int, int)
{
    for (int y = 0; y < c.h; ++y)
        c(c.w - 40, y) ^= 0x33;
}

// Row y gets row y + by (a row index off by one), the rows whose source lies
// outside left as they were.
void rows_moved(crop_pixels& c, int by)
{
    const bytes in = c.at;
    for (int y = 0; y < c.h; ++y)
        if (y + by >= 0 && y + by < c.h)
            std::copy_n(in.begin() + std::ptrdiff_t(y + by) * c.w, c.w,
                        c.at.begin() + std::ptrdiff_t(y) * c.w);
}

void rows_up_by_one_where_width_is_a_multiple_of_16(crop_pixels& c, int, int)
{
    if (c.w % 16 == 0)
        rows_moved(c, 1);
}

void rows_down_by_one_for_odd_k(crop_pixels& c, int, int k)
{
    if (k % 2)
        rows_moved(c, -1);
}

// A tail buffer of 8 pixels written before it is filled: each row's last 8
// pixels are the row above's.
void stale_8_pixel_tail(crop_pixels& c, int, int)
{
    const bytes in = c.at;
    for (int y = 1; y < c.h; ++y)
        for (int x = c.w - 8; x < c.w; ++x)
            c(x, y) = in[std::size_t(y - 1) * c.w + x];
}

const std::string other_cause = "other: no single kind accounts for every difference";

const fault faults[] = {
    {"a tail of width % 4 left 0", tail_of_width_mod_4_left_0, 0, 1,
     "tail: only the last 3 columns differ, all 0", "width % 4 != 0", "width % 4 != 0"},
    {"a shift of one column for odd x", shift_one_column_for_odd_x, 1, 0,
     "shift: each row moved by 1 column to the left (actual column x holds expected column x "
     "+ 1)",
     "x % 2 == 1", "x % 2 == 1"},
    {"rows read with pitch (width + 3) & ~3", rows_read_with_pitch_rounded_up_to_4, 0, 1,
     "stride: rows read with a pitch of 640, not 639", "width % 4 != 0", "width % 4 != 0"},
    {"two indices swapped in every crop", two_indices_swapped, 0, 0,
     "renumbered: the same picture with indices renumbered one to one, 2 indices moved",
     "all 64 differ", "all 256 differ"},
    {"an end column rounded down to a multiple of 8", end_rounded_down_to_8, 0, 1,
     "tail: only the last 7 columns differ, all 0", "end % 8 != 0", "end % 8 != 0"},
    {"a head of (4 - x % 4) % 4 columns left 0", head_to_a_multiple_of_4_left_0, 1, 0,
     "head: only the first 3 columns differ, all 0", "x % 4 != 0", "x % 4 != 0"},
    {"the last row lost", last_row_lost, 0, 0, "bottom: only the last row differs, all 0",
     "all 64 differ", "all 256 differ"},
    {"a single pixel in one crop", one_pixel_in_one_crop, 3, 4, other_cause,
     "none of that form fits the 1 that differ", "none of that form fits the 1 that differ"},
    // No edge cause where the differences do not reach the edge.
    {"a garbage row in the middle", a_garbage_row_in_the_middle, 0, 0, other_cause, "all 64 differ",
     "all 256 differ"},
    {"a wrong column 40 columns from the right edge", a_wrong_column_40_from_the_right, 0, 1,
     other_cause, "all 64 differ", "all 256 differ"},
    // Rows moved: on the banded sample they differ only where a band starts.
    {"rows moved up by one where the width is a multiple of 16",
     rows_up_by_one_where_width_is_a_multiple_of_16, 0, 0,
     "rows: each column moved by 1 row up (actual row y holds expected row y + 1)",
     "width % 16 == 0", "width % 16 == 0"},
    {"rows moved down by one for odd k", rows_down_by_one_for_odd_k, 0, 1,
     "rows: each column moved by 1 row down (actual row y holds expected row y - 1)",
     "end % 2 == 1", "end % 2 == 0"},
    {"a stale 8-pixel tail", stale_8_pixel_tail, 0, 0,
     "tail: only the last 8 columns differ, in 392 of 393 rows, the row above's pixels",
     "all 64 differ", "all 256 differ"},
};

// Runs the converter over every PMT crop in e, into a.
void convert_all(const std::string& e, const std::string& a, const fault& f)
{
    fs::remove_all(a);
    fs::create_directory(a);
    for (const std::string& name : list_dir(e)) {
        bytes file = read_file(e + "/" + name);
        int m = 0, k = 0;
        ASSERT_EQ(std::sscanf(name.c_str(), "tst_%d_%d.pmt", &m, &k), 2) << name;
        crop_pixels c{file[4] | file[5] << 8, file[6] | file[7] << 8, file[8] | file[9] << 8,
                      bytes(file.begin() + 832, file.end())};
        f.convert(c, m, k);
        std::copy(c.at.begin(), c.at.end(), file.begin() + 832);
        write_file(a + "/" + name, file);
    }
}

std::string line_after(const std::string& out, const std::string& start)
{
    const std::size_t at = out.find(start);
    if (at == std::string::npos)
        return "(no line starting " + start + ")";
    const std::size_t from = out.find('\n', at) + 1;
    return out.substr(from, out.find('\n', from) - from);
}

std::string line_starting(const std::string& out, const std::string& start)
{
    const std::size_t at = out.find("\n" + start);
    if (at == std::string::npos)
        return "(no line starting " + start + ")";
    return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
}

// Faults that live in some rows. The crops of both sets begin at row 5 of
// the source, so source row y is crop row y - 5.
constexpr int source_top = 5;

// Row y (of the crop) made what f makes of the crop's rows as they were.
template <class F>
void each_row(crop_pixels& c, F f)
{
    const bytes in = c.at;
    for (int y = 0; y < c.h; ++y)
        f(y, in.data() + std::size_t(y) * c.w, &c(0, y));
}

void odd_rows_shifted_left_by_one(crop_pixels& c, int, int)
{
    each_row(c, [&](int y, const std::uint8_t* in, std::uint8_t* out) {
        if ((source_top + y) % 2 == 1)
            for (int x = 0; x + 1 < c.w; ++x)
                out[x] = in[x + 1];
    });
}

void every_16th_row_stale(crop_pixels& c, int, int)
{
    each_row(c, [&](int y, const std::uint8_t* in, std::uint8_t* out) {
        if (y > 0 && (source_top + y) % 16 == 0)
            std::copy(in - c.w, in, out);
    });
}

// From a third of the way down the rows are read with a pitch of width + 1,
// counted from that row; past the picture's end, 0.
void pitch_changed_a_third_down(crop_pixels& c, int, int)
{
    const int from = c.h / 3;
    const bytes in = c.at;
    for (int y = from + 1; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const std::size_t n = std::size_t(from) * c.w + std::size_t(y - from) * (c.w + 1) + x;
            c(x, y) = n < in.size() ? in[n] : 0;
        }
}

void one_row_holds_the_next(crop_pixels& c, int, int)
{
    each_row(c, [&](int y, const std::uint8_t* in, std::uint8_t* out) {
        if (source_top + y == 15)
            std::copy(in + c.w, in + 2 * c.w, out);
    });
}

void two_rows_far_apart_hold_the_next(crop_pixels& c, int, int)
{
    each_row(c, [&](int y, const std::uint8_t* in, std::uint8_t* out) {
        if (source_top + y == 15 || source_top + y == 40)
            std::copy(in + c.w, in + 2 * c.w, out);
    });
}

// Rows in a list: two neighbours, and four scattered, two of them neighbours.
template <int... rows>
void listed_rows_hold_the_next(crop_pixels& c, int, int)
{
    each_row(c, [&](int y, const std::uint8_t* in, std::uint8_t* out) {
        if (((source_top + y == rows) || ...))
            std::copy(in + c.w, in + 2 * c.w, out);
    });
}

// The 50 rows around the middle each hold the row below.
void a_band_of_50_rows_moved_up(crop_pixels& c, int, int)
{
    const int first = c.h / 2 - 25;
    each_row(c, [&](int y, const std::uint8_t* in, std::uint8_t* out) {
        if (y >= first && y < first + 50)
            std::copy(in + c.w, in + 2 * c.w, out);
    });
}

// What must not get a cause by rows: a row with two mechanisms (its left half
// shifted by 1, its right half by 2), two neighbouring rows swapped (two
// parameters), rows of noise.
void a_row_with_two_shifts(crop_pixels& c, int, int)
{
    each_row(c, [&](int y, const std::uint8_t* in, std::uint8_t* out) {
        if (y != 20)
            return;
        for (int x = 0; x + 2 < c.w; ++x)
            out[x] = in[x < c.w / 2 ? x + 1 : x + 2];
    });
}

void two_neighbouring_rows_swapped(crop_pixels& c, int, int)
{
    each_row(c, [&](int y, const std::uint8_t* in, std::uint8_t* out) {
        if (y == 20)
            std::copy(in + c.w, in + 2 * c.w, out);
        else if (y == 21)
            std::copy(in - c.w, in, out);
    });
}

void rows_of_noise(crop_pixels& c, int, int)
{
    unsigned v = 12345;
    each_row(c, [&](int y, const std::uint8_t*, std::uint8_t* out) {
        if (y >= 20 && y < 30)
            for (int x = 0; x < c.w; ++x)
                out[x] = std::uint8_t((v = v * 1103515245 + 12345) >> 16);
    });
}

const fault row_faults[] = {
    {"odd rows shifted left by one", odd_rows_shifted_left_by_one, 0, 0,
     "shift: rows move left by 1 column, in odd rows (197 of 393)", "all 64 differ",
     "all 256 differ"},
    {"every 16th row keeps the row above", every_16th_row_stale, 0, 0,
     "rows: rows hold the row above, in rows where y % 16 == 0 (24 of 393)", "all 64 differ",
     "all 256 differ"},
    {"rows read with a pitch of width + 1 from a third down", pitch_changed_a_third_down, 0, 0,
     "stride: rows read with a pitch of 641, not 640, in rows 137-397 (261 of 393)",
     "all 64 differ", "all 256 differ"},
    {"row 15 holds row 16", one_row_holds_the_next, 0, 0, "rows: row 15 holds row 16",
     "all 64 differ", "all 256 differ"},
    {"rows 15 and 40 each hold the row below", two_rows_far_apart_hold_the_next, 0, 0,
     "rows: rows hold the row below, in rows 15 and 40", "all 64 differ", "all 256 differ"},
    {"rows 15 and 16 each hold the row below", listed_rows_hold_the_next<15, 16>, 0, 0,
     "rows: rows hold the row below, in rows 15 and 16", "all 64 differ", "all 256 differ"},
    {"rows 15, 55, 56 and 205 each hold the row below", listed_rows_hold_the_next<15, 55, 56, 205>,
     0, 0, "rows: rows hold the row below, in rows 15, 55, 56 and 205", "all 64 differ",
     "all 256 differ"},
    {"a band of 50 rows in the middle moved up", a_band_of_50_rows_moved_up, 0, 0,
     "rows: rows hold the row below, in rows 176-225 (50 of 393)", "all 64 differ",
     "all 256 differ"},
    {"a row with two shifts", a_row_with_two_shifts, 0, 0, other_cause, "all 64 differ",
     "all 256 differ"},
    {"two neighbouring rows swapped", two_neighbouring_rows_swapped, 0, 0, other_cause,
     "all 64 differ", "all 256 differ"},
    {"ten rows of noise", rows_of_noise, 0, 0, other_cause, "all 64 differ", "all 256 differ"},
};

// Runs each fault of the table over both sets: the narrow pair's cause, each
// set's rule, and one cause for every pair a fault breaks.
void each_fault_named(const fault* table, std::size_t count)
{
    scratch_dir dir;
    write_file(dir / "sample.DJP", sample_djp());
    fs::create_directory(dir / "narrow");
    ASSERT_EQ(run_plorvane({"../sample"}, dir / "narrow").status, 0);
    // The wider set: offsets 0-15 of a crop that lies at (3, 5) of the sample.
    write_file(dir / "part.pmt", expected_pmt(sample_palette(), sample_pixel, 3, 5, 200, 60));
    fs::create_directory(dir / "wide");
    ASSERT_EQ(run_program(PMTCROPS_BINARY,
                          {"--left", "0-15", "--right", "0-15", "--top", "0", "--bottom", "0",
                           "--directory", "wide", "part.pmt"},
                          dir.path)
                  .status,
              0);
    for (const fault& f : std::span(table, count)) {
        SCOPED_TRACE(f.what);
        for (const bool wide : {false, true}) {
            const std::string set = wide ? "wide" : "narrow";
            convert_all(dir / set, dir / "mine", f);
            const run_result r = run_program(PMTCMP_BINARY, {set, "mine"}, dir.path);
            EXPECT_EQ(r.status, 1) << r.err;
            // The lines as the text says them, the platform's line ends aside.
            std::string out = r.out;
            out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
            EXPECT_EQ(text(out), r.out);
            if (!wide) {
                const std::string pair =
                    set + "/" + crop_name(f.m, f.k) + " mine/" + crop_name(f.m, f.k) + ": ";
                EXPECT_EQ(line_after(out, pair), "  cause: " + f.cause);
            }
            EXPECT_EQ(line_starting(out, "rule: "), "rule: " + (wide ? f.rule_wide : f.rule_narrow))
                << set;
            // Every pair it breaks has the one cause.
            const std::string kind = f.cause.substr(0, f.cause.find(':'));
            const std::string causes = line_starting(out, "causes: ");
            EXPECT_EQ(causes.rfind("causes: " + kind + " ", 0), 0u) << set << ": " << causes;
            EXPECT_EQ(causes.find(','), std::string::npos) << set << ": " << causes;
        }
    }
}

TEST(PmtcmpCauses, EachFaultIsNamedWithItsRule) { each_fault_named(faults, std::size(faults)); }

TEST(PmtcmpCauses, EachRowFaultIsNamedWithItsRows)
{
    each_fault_named(row_faults, std::size(row_faults));
}

}  // namespace

namespace {

// One differing pixel of a 24 x 2 crop, as one pair: no mechanism has the
// evidence of two pixels, so the cause is other, not a stride whose source
// lies outside the picture or an index renumbered.
TEST(PmtcmpCauses, OnePixelOfATinyPairIsOther)
{
    scratch_dir dir;
    auto pixel = [](int row, int col) { return std::uint8_t(row * 24 + col); };
    write_file(dir / "e.pmt", expected_pmt(sample_palette(), pixel, 0, 0, 24, 2));
    write_file(dir / "a.pmt",
               expected_pmt(
                   sample_palette(),
                   [&](int row, int col) {
                       return std::uint8_t(pixel(row, col) ^ (row == 1 && col == 10 ? 0x40 : 0));
                   },
                   0, 0, 24, 2));
    const run_result r = run_program(PMTCMP_BINARY, {"e.pmt", "a.pmt"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, text("e.pmt a.pmt: 1 pixel differs, at (10, 1): 98, not 34\n"
                          "  cause: other: no single kind accounts for every difference\n"));
}

}  // namespace
