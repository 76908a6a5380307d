// Pictures of planes: I420 and its kin, NV12, YUY2, P010. Each plane is laid
// out on its own in every layout; the faults of planar code (a chroma size
// rounded down, a chroma start off by a sample, planes swapped, a chroma
// over-read, a luma row dropped, a packed 4:2:2 group dropped) are found on
// exactly the crops they break, with the plane named.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "check_support.h"
#include "crops_found.h"
#include "plorvane/check.h"

namespace {

// Copies rows of a plane: units across, rows down.
void copy_rows(const plv_source_plane& s, const plv_plane& t, int units, int rows,
               const unsigned char* from = nullptr)
{
    const std::size_t bytes = std::size_t(units) * std::size_t(s.bits_per_unit / 8);
    for (int y = 0; y < rows; ++y)
        std::memcpy(t.pixels + std::ptrdiff_t(y) * t.stride,
                    (from ? from : s.pixels) + std::ptrdiff_t(y) * s.stride, bytes);
}

// The right copy of every plane.
void copy_planes(const plv_source_view* s, plv_view* t, void*)
{
    for (int i = 0; i < t->plane_count; ++i)
        copy_rows(s->planes[i], t->planes[i], t->planes[i].width, t->planes[i].height);
}

// Copies the chroma planes (1 and 2) as w / 2 columns wide.
void chroma_width_rounded_down(const plv_source_view* s, plv_view* t, void*)
{
    copy_rows(s->planes[0], t->planes[0], t->planes[0].width, t->planes[0].height);
    for (int i = 1; i < t->plane_count; ++i)
        copy_rows(s->planes[i], t->planes[i], s->width / 2, t->planes[i].height);
}

// Copies the chroma planes as h / 2 rows high.
void chroma_height_rounded_down(const plv_source_view* s, plv_view* t, void*)
{
    copy_rows(s->planes[0], t->planes[0], t->planes[0].width, t->planes[0].height);
    for (int i = 1; i < t->plane_count; ++i)
        copy_rows(s->planes[i], t->planes[i], t->planes[i].width, s->height / 2);
}

// Writes U with V's samples and V with U's.
void planes_swapped(const plv_source_view* s, plv_view* t, void*)
{
    copy_rows(s->planes[0], t->planes[0], t->planes[0].width, t->planes[0].height);
    copy_rows(s->planes[2], t->planes[1], t->planes[1].width, t->planes[1].height);
    copy_rows(s->planes[1], t->planes[2], t->planes[2].width, t->planes[2].height);
}

// Reads 16 chroma bytes past the end of every chroma row, as a vector loop
// without a tail does.
void chroma_read_past_each_row(const plv_source_view* s, plv_view* t, void* c)
{
    copy_planes(s, t, c);
    const plv_source_plane& u = s->planes[1];
    for (int y = 0; y < u.height; ++y) {
        volatile unsigned char sink = u.pixels[std::ptrdiff_t(y) * u.stride + u.width + 15];
        (void)sink;
    }
}

// Takes the chroma from the even sample at or before the crop's: one sample
// early where the crop starts at an odd chroma sample.
void chroma_start_at_an_even_sample(const plv_source_view* s, plv_view* t, void*)
{
    copy_rows(s->planes[0], t->planes[0], t->planes[0].width, t->planes[0].height);
    for (int i = 1; i < t->plane_count; ++i)
        copy_rows(s->planes[i], t->planes[i], t->planes[i].width, t->planes[i].height,
                  s->planes[i].pixels - (s->planes[i].x & 1));
}

// Drops the last luma row where the height is odd, as a routine that works
// two rows at a time does.
void last_luma_row_dropped(const plv_source_view* s, plv_view* t, void*)
{
    copy_rows(s->planes[0], t->planes[0], t->planes[0].width, t->planes[0].height / 2 * 2);
    for (int i = 1; i < t->plane_count; ++i)
        copy_rows(s->planes[i], t->planes[i], t->planes[i].width, t->planes[i].height);
}

// Writes an NV12 picture's UV pairs as VU.
void pairs_swapped(const plv_source_view* s, plv_view* t, void*)
{
    copy_rows(s->planes[0], t->planes[0], t->planes[0].width, t->planes[0].height);
    const plv_source_plane& from = s->planes[1];
    const plv_plane& to = t->planes[1];
    for (int y = 0; y < to.height; ++y)
        for (int x = 0; x < to.width; ++x) {
            const unsigned char* p = from.pixels + std::ptrdiff_t(y) * from.stride + 2 * x;
            unsigned char* q = to.pixels + std::ptrdiff_t(y) * to.stride + 2 * x;
            q[0] = p[1];
            q[1] = p[0];
        }
}

// Copies a YUY2 picture's whole groups only: the last pixel of odd widths,
// a group of its own, is dropped.
void last_odd_pixel_dropped(const plv_source_view* s, plv_view* t, void*)
{
    copy_rows(s->planes[0], t->planes[0], s->width / 2, t->planes[0].height);
}

// A reference I420 to 32-bit conversion (BT.601, integers), and the same
// with a chroma width of w / 2: the last pixel of odd widths takes the
// chroma column before its own.
void convert(const plv_source_view* s, plv_view* t, bool chroma_width_down)
{
    const plv_source_plane &y = s->planes[0], &u = s->planes[1], &v = s->planes[2];
    const int last = chroma_width_down ? s->width / 2 - 1 : u.width - 1;
    for (int r = 0; r < s->height; ++r)
        for (int x = 0; x < s->width; ++x) {
            const int c = std::min(x / 2, std::max(last, 0));
            const int Y = y.pixels[std::ptrdiff_t(r) * y.stride + x] - 16;
            const int U = u.pixels[std::ptrdiff_t(r / 2) * u.stride + c] - 128;
            const int V = v.pixels[std::ptrdiff_t(r / 2) * v.stride + c] - 128;
            auto clamp = [](int n) { return (unsigned char)std::min(255, std::max(0, n >> 8)); };
            unsigned char* px = t->pixels + std::ptrdiff_t(r) * t->stride + 4 * x;
            px[0] = clamp(298 * Y + 516 * U + 128);
            px[1] = clamp(298 * Y - 100 * U - 208 * V + 128);
            px[2] = clamp(298 * Y + 409 * V + 128);
            px[3] = 255;
        }
}
void i420_to_argb(const plv_source_view* s, plv_view* t, void*) { convert(s, t, false); }
void i420_to_argb_chroma_width_down(const plv_source_view* s, plv_view* t, void*)
{
    convert(s, t, true);
}

// Fails where a view's planes are not as the format says: each plane's size
// in its units, rounded up, and its place in the picture's plane.
void checks_its_views(const plv_source_view* s, plv_view* t, void* c)
{
    for (int i = 0; i < s->plane_count; ++i) {
        const plv_source_plane& p = s->planes[i];
        const int across = std::string(p.name) == "Y" ? 1 : 2;
        const int down = s->format == PLV_PICTURE_I420 && across == 2 ? 2 : 1;
        if (p.width != (s->width + across - 1) / across ||
            p.height != (s->height + down - 1) / down || p.x != s->x / across ||
            p.y != s->y / down || t->planes[i].width != p.width || t->planes[i].pixels == nullptr ||
            (i == 0 && p.pixels != s->pixels))
            plv_check_fail(("plane " + std::string(p.name) + " is not as its format says").c_str());
    }
    copy_planes(s, t, c);
}

// Writes one byte past every row of the target's V plane.
void writes_past_the_v_rows(const plv_source_view* s, plv_view* t, void* c)
{
    copy_planes(s, t, c);
    const plv_plane& v = t->planes[2];
    for (int y = 0; y + 1 < v.height; ++y)
        v.pixels[std::ptrdiff_t(y) * v.stride + v.width] = 0;
}

// Writes into the source's U plane.
void writes_into_the_source_u(const plv_source_view* s, plv_view* t, void* c)
{
    copy_planes(s, t, c);
    const_cast<unsigned char*>(s->planes[1].pixels)[0] ^= 1;
}

struct planar_case {
    const char* name;
    int source_format, target_format, target_bits;
    plv_routine *routine, *reference;
    // Whether a crop of width w and height h at chroma column m breaks.
    std::function<bool(int w, int h, int m)> breaks;
    const char* words;  // in the report's text, where it has findings
};

TEST(PlanarCheck, FaultsAreFoundOnExactlyTheCropsTheyBreakWithThePlaneNamed)
{
    auto always = [](int, int, int) { return true; };
    auto never = [](int, int, int) { return false; };
    auto odd_width = [](int w, int, int) { return w % 2 == 1; };
    auto odd_height = [](int, int h, int) { return h % 2 == 1; };
    const planar_case cases[] = {
        {"a right I420 copy", PLV_PICTURE_I420, PLV_PICTURE_I420, 8, copy_planes, nullptr, never,
         ""},
        {"views as the format says", PLV_PICTURE_I420, PLV_PICTURE_I420, 8, checks_its_views,
         nullptr, never, ""},
        {"a right I422 copy", PLV_PICTURE_I422, PLV_PICTURE_I422, 8, copy_planes, nullptr, never,
         ""},
        {"a chroma width of w / 2", PLV_PICTURE_I420, PLV_PICTURE_I420, 8,
         chroma_width_rounded_down, nullptr, odd_width,
         "the U plane: not written: the differing pixels still hold the poison the target was "
         "filled with: a chroma width of w / 2, not (w + 1) / 2"},
        {"a chroma height of h / 2", PLV_PICTURE_I420, PLV_PICTURE_I420, 8,
         chroma_height_rounded_down, nullptr, odd_height,
         "a chroma height of h / 2, not (h + 1) / 2"},
        {"U and V swapped", PLV_PICTURE_I420, PLV_PICTURE_I420, 8, planes_swapped, nullptr, always,
         "cause: the U plane holds the V plane's samples"},
        {"U and V swapped, YV12", PLV_PICTURE_YV12, PLV_PICTURE_YV12, 8, planes_swapped, nullptr,
         always, "cause: the V plane holds the U plane's samples"},
        {"a chroma over-read of 16 bytes", PLV_PICTURE_I420, PLV_PICTURE_I420, 8,
         chroma_read_past_each_row, nullptr, always,
         "fault: reading the source's U plane 16 bytes past its end"},
        {"the chroma start at an even sample", PLV_PICTURE_I420, PLV_PICTURE_I420, 8,
         chroma_start_at_an_even_sample, nullptr, [](int, int, int m) { return m % 2 == 1; },
         "the U plane: "},
        {"a last luma row dropped at odd heights", PLV_PICTURE_I420, PLV_PICTURE_I420, 8,
         last_luma_row_dropped, nullptr, odd_height, "cause: the Y plane: not written"},
        {"NV12's pairs written VU", PLV_PICTURE_NV12, PLV_PICTURE_NV12, 8, pairs_swapped, nullptr,
         always, "cause: the UV plane holds its pairs the other way round: VU, not UV"},
        {"a right YUY2 copy", PLV_PICTURE_YUY2, PLV_PICTURE_YUY2, 8, copy_planes, nullptr, never,
         ""},
        {"a right UYVY copy", PLV_PICTURE_UYVY, PLV_PICTURE_UYVY, 8, copy_planes, nullptr, never,
         ""},
        {"a right I444 copy", PLV_PICTURE_I444, PLV_PICTURE_I444, 8, copy_planes, nullptr, never,
         ""},
        {"a right NV21 copy", PLV_PICTURE_NV21, PLV_PICTURE_NV21, 8, copy_planes, nullptr, never,
         ""},
        {"a right P010 copy", PLV_PICTURE_P010, PLV_PICTURE_P010, 8, copy_planes, nullptr, never,
         ""},
        {"a right I010 copy", PLV_PICTURE_I010, PLV_PICTURE_I010, 8, copy_planes, nullptr, never,
         ""},
        {"a write past the V plane's rows", PLV_PICTURE_I420, PLV_PICTURE_I420, 8,
         writes_past_the_v_rows, nullptr, always,
         "overrun: in the V plane, poison changed after rows 0-"},
        {"a write into the source's U plane", PLV_PICTURE_I420, PLV_PICTURE_I420, 8,
         writes_into_the_source_u, nullptr, always,
         "source changed: the routine wrote into its source's U plane"},
        {"YUY2's last odd pixel dropped", PLV_PICTURE_YUY2, PLV_PICTURE_YUY2, 8,
         last_odd_pixel_dropped, nullptr, odd_width, "not written"},
        {"a right I420 to ARGB conversion", PLV_PICTURE_I420, PLV_PICTURE_PACKED, 32, i420_to_argb,
         i420_to_argb, never, ""},
        {"an I420 to ARGB conversion with a chroma width of w / 2", PLV_PICTURE_I420,
         PLV_PICTURE_PACKED, 32, i420_to_argb_chroma_width_down, i420_to_argb, odd_width,
         "only the last column"},
    };
    for (const planar_case& pc : cases) {
        SCOPED_TRACE(pc.name);
        plv_options o;
        plv_default_options(&o);
        o.source_format = pc.source_format;
        o.target_format = pc.target_format;
        o.target_bits_per_pixel = pc.target_bits;
        o.left_high = 3;
        o.right_high = 3;
        o.bottom_high = 3;  // odd heights and even
        o.layouts = every_check_layout;
        plv_check* c = plv_check_new(nullptr, nullptr, &o);
        const int status = plv_check_run(c, pc.routine, pc.reference, nullptr);
        ASSERT_NE(status, PLV_STATUS_TROUBLE) << plv_check_error(c);
        expect_found_exactly(c, status, [&](const plv_record& rec) {
            return pc.breaks(int(rec.expected_area.width), int(rec.expected_area.height), rec.m);
        });
        const plv_result* r = plv_check_result(c);
        // The first row is 2 t where a format is 4:2:0, else t.
        const bool four_two_zero =
            pc.source_format != PLV_PICTURE_I422 && pc.source_format != PLV_PICTURE_I444 &&
            pc.source_format != PLV_PICTURE_YUY2 && pc.source_format != PLV_PICTURE_UYVY;
        EXPECT_EQ(r->records[0].compared.y, four_two_zero ? 10 : 5);
        const std::string text = report_of(c);
        if (*pc.words) {
            EXPECT_NE(text.find(pc.words), std::string::npos) << text.substr(0, 3000);
        }
        plv_check_free(c);
    }
}

}  // namespace

namespace {

// A given picture's sample of plane p at (x, y) in its units.
unsigned char given_sample(int p, int x, int y) { return (unsigned char)(p * 77 + x * 3 + y * 5); }

// Fails unless every plane of the source holds the given picture's samples
// at the plane's place.
void sees_the_given_samples(const plv_source_view* s, plv_view* t, void* c)
{
    for (int p = 0; p < s->plane_count; ++p) {
        const plv_source_plane& q = s->planes[p];
        for (int y = 0; y < q.height; ++y)
            for (int x = 0; x < q.width; ++x)
                if (q.pixels[std::ptrdiff_t(y) * q.stride + x] != given_sample(p, q.x + x, q.y + y))
                    plv_check_fail("a sample is not the given picture's");
    }
    copy_planes(s, t, c);
}

TEST(PlanarCheck, AGivenPictureOfPlanesIsReadPlaneByPlaneAndBadOnesAreRefused)
{
    const int w = 63, h = 41, cw = 32, ch = 21;  // odd: the chroma rounds up
    std::vector<unsigned char> y(std::size_t(70) * h), u(std::size_t(40) * ch), v(u.size());
    std::vector<unsigned char>* planes[] = {&y, &u, &v};
    const int strides[] = {70, 40, 40}, widths[] = {w, cw, cw}, heights[] = {h, ch, ch};
    for (int p = 0; p < 3; ++p)
        for (int r = 0; r < heights[p]; ++r)
            for (int x = 0; x < widths[p]; ++x)
                (*planes[p])[std::size_t(r * strides[p] + x)] = given_sample(p, x, r);
    plv_source_view picture = source_view(y.data(), 70, w, h, 8);
    for (int p = 0; p < 3; ++p) {
        picture.planes[p].pixels = planes[p]->data();
        picture.planes[p].stride = strides[p];
    }
    plv_options o;
    plv_default_options(&o);
    o.source_format = o.target_format = PLV_PICTURE_I420;
    o.layouts = every_check_layout;
    plv_check* c = plv_check_new(&picture, nullptr, &o);
    EXPECT_EQ(plv_check_run(c, sees_the_given_samples, nullptr, nullptr), PLV_STATUS_PASS)
        << plv_check_error(c) << report_of(c);
    plv_check_free(c);

    struct refusal {
        const char* name;
        std::function<void(plv_source_view&, plv_options&)> spoil;
        const char* reason;
    };
    const refusal refusals[] = {
        {"a plane without pixels",
         [](plv_source_view& p, plv_options&) { p.planes[1].pixels = nullptr; },
         "the picture's U plane has no pixels (NULL)"},
        {"a plane's stride below its row",
         [](plv_source_view& p, plv_options&) { p.planes[2].stride = 31; },
         "the picture's V plane's stride (31) is smaller than a row's bytes (32)"},
        {"an unknown format", [](plv_source_view&, plv_options& opt) { opt.target_format = 11; },
         "source_format and target_format must be PLV_PICTURE_* formats"},
        {"too narrow for chroma steps",
         [](plv_source_view& p, plv_options& opt) {
             p.width = 20;
             opt.left_high = opt.right_high = 7;  // x = 14, w = 20 - 14 - 7
         },
         "is too small for the ranges and rows asked"},
    };
    for (const refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        plv_source_view bad = picture;
        plv_options opt = o;
        r.spoil(bad, opt);
        plv_check* refused = plv_check_new(&bad, nullptr, &opt);
        EXPECT_EQ(plv_check_run(refused, copy_planes, nullptr, nullptr), PLV_STATUS_TROUBLE);
        EXPECT_NE(std::string(plv_check_error(refused)).find(r.reason), std::string::npos)
            << plv_check_error(refused);
        plv_check_free(refused);
    }
}

}  // namespace

#if defined(__x86_64__)
namespace {

// Loads 16 bytes of the U plane with an aligned load (movdqa), as SIMD code
// that takes every plane for 16-aligned does.
void aligned_load_of_u(const plv_source_view* s, plv_view* t, void* c)
{
    copy_planes(s, t, c);
    asm volatile("movdqa (%0), %%xmm0" ::"r"(s->planes[1].pixels) : "xmm0", "memory");
}

TEST(PlanarCheck, AnAlignedLoadNamesEveryPlaneWhoseRowsDoNotFit)
{
    plv_options o;
    plv_default_options(&o);
    o.source_format = o.target_format = PLV_PICTURE_I420;
    o.left_low = o.left_high = 1;  // x 2: Y at 2, U and V at 1, in the aligned layout
    o.right_high = 0;
    o.layouts = PLV_LAYOUT_ALIGNED;
    plv_check* c = plv_check_new(nullptr, nullptr, &o);
    EXPECT_EQ(plv_check_run(c, aligned_load_of_u, nullptr, nullptr), PLV_STATUS_FINDINGS);
    const std::string text = report_of(c);
    EXPECT_NE(text.find("an aligned access at an address that is not aligned (of 16 bytes: "
                        "source Y plane row 0 starts at 2 modulo 16, U plane row 0 at 1, V plane "
                        "row 0 at 1, target Y plane row 0 at 2"),
              std::string::npos)
        << text;
    plv_check_free(c);
}

}  // namespace
#endif
