// Variants of one routine in one run: a C, an SSE2, an AVX2 and an AVX-512
// copy, one of them faulty, each checked against the one reference as its
// own set; a variant the processor cannot run (or that the options take for
// one) is left out and said so; bad tables are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "check_support.h"
#include "plorvane/check.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

// Counts the reference's calls, as the run's context.
struct counts {
    int reference = 0;
};
// The context has to be a counts, since the cast is unchecked; the test hands &seen to the run for
// this purpose. The count goes up once a call, before the copying, so it equals the number of
// times the reference was asked for a crop.
void counted_copy(const plv_source_view* s, plv_view* t, void* c)
{
    ++static_cast<counts*>(c)->reference;
    copy(s, t, c);
}

void c_copy(const plv_source_view* s, plv_view* t, void* c) { copy(s, t, c); }

// 16 bytes at a time, the tail a byte at a time; where short_tail, the tail
// is dropped: the faulty one.
template <bool short_tail>
__attribute__((target("sse2"))) void sse2_copy(const plv_source_view* s, plv_view* t, void*)
{
    // Rows are walked by each view's own stride, which may exceed the width, and only the first
    // width bytes of a row are written.
    for (int y = 0; y < s->height; ++y) {
        const unsigned char* in = s->pixels + y * s->stride;
        unsigned char* out = t->pixels + y * t->stride;
        int x = 0;
        // The bound x + 16 <= width keeps the last store inside the row. With a width of 37 the
        // loop stops at x = 32 and leaves 5 bytes to the tail. The unaligned load and store are
        // needed because a row may start at any address.
        for (; x + 16 <= s->width; x += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)));
        // short_tail is a template constant, so the faulty copy skips this loop altogether: the
        // last width % 16 bytes of each row stay unwritten. A width that 16 divides has no tail
        // and comes out right even there.
        for (; !short_tail && x < s->width; ++x)
            out[x] = in[x];
    }
}

__attribute__((target("avx2"))) void avx2_copy(const plv_source_view* s, plv_view* t, void*)
{
    for (int y = 0; y < s->height; ++y) {
        const unsigned char* in = s->pixels + y * s->stride;
        unsigned char* out = t->pixels + y * t->stride;
        int x = 0;
        // As in the SSE2 copy with blocks of 32: a width of 37 takes one block and then 5 single
        // bytes.
        for (; x + 32 <= s->width; x += 32)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x)));
        for (; x < s->width; ++x)
            out[x] = in[x];
    }
    // Clears the upper halves of the YMM registers, so that SSE code run after the return does not
    // pay for mixing with AVX state.
    _mm256_zeroupper();
}

__attribute__((target("avx512f"))) void avx512_copy(const plv_source_view* s, plv_view* t, void*)
{
    for (int y = 0; y < s->height; ++y) {
        const unsigned char* in = s->pixels + y * s->stride;
        unsigned char* out = t->pixels + y * t->stride;
        int x = 0;
        // Below a width of 64 this loop does not run at all and the byte loop copies the whole
        // row.
        for (; x + 64 <= s->width; x += 64)
            _mm512_storeu_si512(out + x, _mm512_loadu_si512(in + x));
        for (; x < s->width; ++x)
            out[x] = in[x];
    }
    _mm256_zeroupper();
}

// The features of an entry must cover the target its routine is compiled for, or the run would
// call instructions the processor may lack. A 0 asks for nothing and can run anywhere. The length,
// 5, is written out again at the call that runs the table.
const plv_variant variants[] = {
    {"c", c_copy, 0},
    {"sse2", sse2_copy<false>, PLV_FEATURE_SSE2},
    {"sse2_short", sse2_copy<true>, PLV_FEATURE_SSE2},
    {"avx2", avx2_copy, PLV_FEATURE_AVX | PLV_FEATURE_AVX2},
    {"avx512", avx512_copy, PLV_FEATURE_AVX512F},
};

// Compares whole names, so "sse2" does not find "sse2_short". Returns a pointer into the result's
// own sets, good only as long as they are, or null where the variant got no set.
const plv_set* set_named(const plv_result* r, const std::string& name)
{
    for (std::size_t i = 0; i < r->set_count; ++i)
        if (r->sets[i].prefix == name)
            return &r->sets[i];
    return nullptr;
}

TEST(Variants, EachIsItsOwnSetAgainstTheOneReferenceAndThoseThatCannotRunAreLeftOut)
{
    const int here = plv_features();
    // The first round takes the processor as it is; the second masks AVX-512F, so the leaving out
    // is exercised on a processor that has it too.
    for (const int left_out : {0, int(PLV_FEATURE_AVX512F)}) {
        SCOPED_TRACE(left_out ? "AVX-512F taken as absent" : "the processor as it is");
        plv_options o;
        plv_default_options(&o);
        o.features_left_out = left_out;
        plv_check* c = plv_check_new(nullptr, nullptr, &o);
        // Made anew for each round, so the 64 expected below counts one run and not both.
        counts seen;
        // Findings are expected in both rounds, because sse2_short needs SSE2 alone and so runs on
        // every x86-64 processor.
        EXPECT_EQ(plv_check_run_variants(c, variants, 5, counted_copy, &seen), PLV_STATUS_FINDINGS)
            << plv_check_error(c);
        EXPECT_EQ(seen.reference, 64);  // once a crop, for every variant
        const plv_result* r = plv_check_result(c);
        ASSERT_NE(r, nullptr);
        int run = 0;
        for (const plv_variant& v : variants) {
            // here & ~left_out is what remains usable, and a variant runs if it needs no bit
            // outside that. In the second round avx512 keeps its one bit after the masking, so
            // runs is false; c, with 0, runs in both.
            const bool runs = (v.features & ~(here & ~left_out)) == 0;
            const plv_set* set = set_named(r, v.name);
            // Checks both directions: a variant that can run must have a set, and one that cannot
            // must have none.
            EXPECT_EQ(set != nullptr, runs) << v.name;
            run += runs;
            if (!set)
                continue;
            const bool faulty = std::string(v.name) == "sse2_short";
            // 640 is 40 * 16, so that crop has no tail to lose; the other 63 lose theirs, which is
            // also why the rule names width with modulus 16.
            EXPECT_EQ(set->counts.same, faulty ? 1 : 64) << v.name;  // of width 640 alone
            if (faulty) {
                EXPECT_STREQ(set->rule.field, "width") << v.name;
                EXPECT_EQ(set->rule.modulus, 16) << v.name;
            }
        }
        EXPECT_EQ(int(r->set_count), run);
        const std::string checked = r->checked;
        const bool avx512_out = (PLV_FEATURE_AVX512F & ~(here & ~left_out)) != 0;
        // A processor without AVX-512F gives the second reason in both rounds, even where the
        // options mask the bit as well.
        const std::string why =
            (here & PLV_FEATURE_AVX512F) ? "left out by the options" : "which this processor lacks";
        // Compares found with expected, so the note must also be absent when avx512 did run.
        EXPECT_EQ(checked.find("; left out: avx512 (needs AVX-512F, " + why + ")") !=
                      std::string::npos,
                  avx512_out)
            << checked;
        // With AVX2 but no AVX-512F, run is 4 and the text reads "for each of 4 variants".
        EXPECT_NE(checked.find("; for each of " + std::to_string(run) + " variants: c, sse2, "),
                  std::string::npos)
            << checked;
        plv_check_free(c);
    }
}

TEST(Variants, BadTablesAndTablesThatCannotRunAreTrouble)
{
    const plv_variant unnamed[] = {{"", c_copy, 0}}, twice[] = {{"c", c_copy, 0}, {"c", c_copy, 0}},
                      none[] = {{"c", nullptr, 0}}, unknown[] = {{"c", c_copy, 1 << 20}},
                      all_out[] = {{"sse2", sse2_copy<false>, PLV_FEATURE_SSE2},
                                   {"sse2_short", sse2_copy<true>, PLV_FEATURE_SSE2}};
    // Each row is one refused call: the table, the count passed for it, the features masked and
    // the exact error text. The first row has a good table and fails on its count of 0 alone.
    const struct {
        const plv_variant* table;
        int count;
        int left_out;
        const char* reason;
    } cases[] = {
        {variants, 0, 0, "plv_check_run_variants takes 1 to 64 variants"},
        {unnamed, 1, 0, "variant 0 has no name to name its set by"},
        {twice, 2, 0, "two variants are named c"},
        {none, 1, 0, "no routine for the variant c"},
        {unknown, 1, 0, "the variant c needs features that are no PLV_FEATURE_* bits"},
        // Every x86-64 processor has SSE2: left out by the options alone.
        {all_out, 2, PLV_FEATURE_SSE2,
         "no variant this processor can run: sse2 (needs SSE2, left out by the options), "
         "sse2_short (needs SSE2, left out by the options)"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.reason);
        plv_options o;
        plv_default_options(&o);
        o.features_left_out = k.left_out;
        plv_check* c = plv_check_new(nullptr, nullptr, &o);
        EXPECT_EQ(plv_check_run_variants(c, k.table, k.count, nullptr, nullptr),
                  PLV_STATUS_TROUBLE);
        // One side is a std::string so that the texts are compared; two char pointers would be
        // compared by address.
        EXPECT_EQ(std::string(plv_check_error(c)), k.reason);
        EXPECT_EQ(plv_check_result(c), nullptr);
        // The check runs again after: nothing of the refused run stays.
        EXPECT_EQ(plv_check_run(c, c_copy, nullptr, nullptr), PLV_STATUS_PASS);
        plv_check_free(c);
    }
}

}  // namespace
#endif
