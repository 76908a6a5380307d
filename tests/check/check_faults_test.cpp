// libplorvane against hostile routines: faults it cannot step over (an aligned
// load on rows that are not aligned, a wild store, an instruction the
// processor lacks, a division by zero, a raised signal, a stack overflow) are
// findings of their crops only and the process goes on; a jump out of a call
// leaves the process as it was; touches far past a buffer are told by
// address; unguarded buffers still catch writes past them; checks in several
// threads give what they give alone; and out of memory is NULL or trouble.
#undef NDEBUG  // a failed assert() in a routine, in every build
#include <gtest/gtest.h>

#include <cassert>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "check_support.h"
#include "on_this_system.h"
#include "plorvane/check.h"

namespace {

#if defined(__x86_64__)

// An SSE2 load that demands 16-byte alignment (movdqa), as an aligned
// intrinsic compiles; then a right copy.
void aligned_load(const plv_source_view* s, plv_view* t, void* c)
{
    asm volatile("movdqa (%0), %%xmm0" ::"r"(s->pixels) : "xmm0", "memory");
    copy(s, t, c);
}

// A store through a pointer to nowhere, on the crops of m == 3.
void wild_store(const plv_source_view* s, plv_view* t, void* c)
{
    if (s->x == 3)
        asm volatile("movb $1, (%0)" ::"r"(std::uintptr_t(0x10)) : "memory");
    copy(s, t, c);
}

// The trap compilers emit (ud2), on the crops of k == 2.
void traps(const plv_source_view* s, plv_view* t, void* c)
{
    if (s->width == 640 - s->x - 2)
        __builtin_trap();
    copy(s, t, c);
}

// A breakpoint left in (int3), on the crops of k == 4.
void breaks(const plv_source_view* s, plv_view* t, void* c)
{
    if (s->width == 640 - s->x - 4)
        asm volatile("int3");
    copy(s, t, c);
}

// An integer division by zero, on the crops of m == 5.
void divides_by_zero(const plv_source_view* s, plv_view* t, void* c)
{
    if (s->x == 5) {
        unsigned a = 7, d = 0;
        asm volatile("xorl %%edx, %%edx\n\tdivl %1" : "+a"(a) : "r"(d) : "edx");
    }
    copy(s, t, c);
}

#endif

// abort() on the crops of m == 4, a failed assert() on those of m == 7.
void aborts(const plv_source_view* s, plv_view* t, void* c)
{
    if (s->x == 4)
        std::abort();
    assert(s->x != 7);
    copy(s, t, c);
}

#ifndef _WIN32
// A signal of its own, on the crops of m == 1 (SIGSEGV), m == 2 (SIGBUS),
// m == 3 (SIGUSR1), m == 4 (SIGALRM), m == 5 (SIGABRT) and, by kill() of its
// own process, m == 6 (SIGUSR2).
void raises(const plv_source_view* s, plv_view* t, void* c)
{
    const int raised[] = {0, SIGSEGV, SIGBUS, SIGUSR1, SIGALRM, SIGABRT, 0, 0};
    if (raised[s->x])
        std::raise(raised[s->x]);
    if (s->x == 6)
        kill(getpid(), SIGUSR2);
    copy(s, t, c);
}
#endif

// Recursion without end, on the crops of m == 6. Its frames are well under
// a page, so that the stack runs into its own guard page and never steps
// past it into another thread's memory (a stack clash, which no handler
// can see).
__attribute__((noinline)) int recurse(volatile char* from, int depth)
{
    volatile char frame[512];
    frame[0] = char(depth);
    frame[511] = from ? from[0] : 0;
    return depth < (1 << 30) ? recurse(frame, depth + 1) + frame[1] : 0;
}
void overflows_its_stack(const plv_source_view* s, plv_view* t, void* c)
{
    if (s->x == 6)
        recurse(nullptr, 0);
    copy(s, t, c);
}

struct hostile {
    const char* what;
    plv_routine* routine;
    int fault_kind;
    std::string line;              // the text of a faulting crop's line
    bool (*faults)(int m, int k);  // which crops fault
};

// Crops whose rows are 16-aligned in both layouts: the aligned layout keeps
// x modulo 64, the end layout puts the last row's end at a page's end.
bool misaligned(int m, int k) { return m % 16 != 0 || (640 - m - k) % 16 != 0; }

TEST(CheckFaults, EachFaultIsAFindingOfItsCropsAndTheCheckGoesOn)
{
    const hostile cases[] = {
#if defined(__x86_64__)
        {"an aligned load on rows that are not 16-aligned", aligned_load, PLV_FAULT_NO_ADDRESS,
         "an aligned access at an address that is not aligned (of 16 bytes: source row 0 starts at",
         misaligned},
        {"a wild store", wild_store, PLV_FAULT_OUTSIDE,
         "fault: a write outside the crop's buffers, at 0x10", [](int m, int) { return m == 3; }},
        {"a trap", traps, PLV_FAULT_TRAP, "fault: the routine ran ud2, a trap, as __builtin_trap()",
         [](int, int k) { return k == 2; }},
        {"a breakpoint", breaks, PLV_FAULT_BREAKPOINT,
         "tst_1_4 (aligned layout): fault: the routine hit a breakpoint (int3)\n",
         [](int, int k) { return k == 4; }},
        {"a division by zero", divides_by_zero, PLV_FAULT_DIVIDE, "fault: a division by zero",
         [](int m, int) { return m == 5; }},
#endif
#ifndef _WIN32
        {"a raised signal", raises, PLV_FAULT_RAISED,
         "tst_3_0 (aligned layout): fault: the routine raised SIGUSR1\n"
         "tst_4_0 (aligned layout): fault: the routine raised SIGALRM\n"
         "tst_5_0 (aligned layout): fault: the routine raised SIGABRT, as abort() and a "
         "failed assert() do\n"
         "tst_6_0 (aligned layout): fault: the routine raised SIGUSR2\n",
         [](int m, int) { return m >= 1 && m <= 6; }},
#endif
        {"abort() and a failed assert()", aborts, PLV_FAULT_RAISED,
         "tst_4_0 (aligned layout): fault: the routine raised SIGABRT, as abort() and a "
         "failed assert() do\n",
         [](int m, int) { return m == 4 || m == 7; }},
        {"a stack overflow", overflows_its_stack, PLV_FAULT_STACK,
         "fault: the routine overflowed its stack", [](int m, int) { return m == 6; }},
    };
    for (const hostile& c : cases) {
        SCOPED_TRACE(c.what);
        plv_check* check = plv_check_new(nullptr, nullptr, nullptr);
        ASSERT_EQ(plv_check_run(check, c.routine, nullptr, nullptr), PLV_STATUS_FINDINGS)
            << plv_check_error(check);
        const plv_result* result = plv_check_result(check);
        const std::string report = report_of(check);
        for (int k = 0; k <= 7; ++k)
            for (int m = 0; m <= 7; ++m) {
                const plv_record* r = record_of(result, m, k);
                ASSERT_NE(r, nullptr);
                if (!c.faults(m, k)) {
                    EXPECT_EQ(r->result, PLV_OUTCOME_SAME) << m << "," << k;
                    continue;
                }
                ASSERT_EQ(r->result, PLV_OUTCOME_FAULT) << m << "," << k << "\n" << report;
                EXPECT_EQ(r->fault_kind, c.fault_kind);
            }
        EXPECT_NE(report.find(c.line), std::string::npos) << report.substr(0, 3000);
        // The same check runs again, and a right routine passes on it.
        EXPECT_EQ(plv_check_run(check, copy, nullptr, nullptr), PLV_STATUS_PASS)
            << report_of(check);
        plv_check_free(check);
    }
}

// A read one row past the last: named in the crop's rows. The same routine
// writes into the padding: both findings are listed, the worst first, and
// the JSON gives each one's figures and no field of another kind.
void reads_a_row_past_and_writes_padding(const plv_source_view* s, plv_view* t, void* c)
{
    copy(s, t, c);
    volatile unsigned char sink = s->pixels[std::size_t(s->height) * std::size_t(s->stride)];
    (void)sink;
    t->pixels[row_bytes(s)] = 0;
}

TEST(CheckFaults, EveryFindingOfACropIsListedWithItsPlace)
{
    plv_options options;
    plv_default_options(&options);
    options.layouts = PLV_LAYOUT_END;
    plv_check* check = plv_check_new(nullptr, nullptr, &options);
    EXPECT_EQ(plv_check_run(check, reads_a_row_past_and_writes_padding, nullptr, nullptr),
              PLV_STATUS_FINDINGS);
    const std::string text = report_of(check);
    EXPECT_NE(text.find("tst_0_0 (end layout): fault: reading the source 65 bytes past its end, on "
                        "an inaccessible page: row 393 of 393, one row past the last\n"
                        "  also, in the end layout: overrun: poison changed after row 0, up to 1 "
                        "byte from the pixels\n"),
              std::string::npos)
        << text.substr(0, 400);
    const std::string json = report_of(check, PLV_FORMAT_JSON);
    const std::string first = json.substr(0, json.find('\n'));
    EXPECT_NE(first.find("\"findings\":[\"fault\",\"overrun\"]"), std::string::npos) << first;
    EXPECT_NE(first.find("\"fault\":{\"kind\":\"guard\",\"layout\":\"end\",\"access\":\"read\","
                         "\"buffer\":\"source\",\"offset\":65,\"row\":393,\"row_offset\":0}"),
              std::string::npos)
        << first;
    EXPECT_EQ(first.find("\"what\""), std::string::npos) << first;
    plv_check_free(check);
}

// A copy that writes a byte past the target's end and reads one past the
// source's, in either order: both touches named, the first first.
template <bool write_first>
void touches_both(const plv_source_view* s, plv_view* t, void* c)
{
    copy(s, t, c);
    const std::size_t end = std::size_t(s->stride) * std::size_t(s->height - 1) + row_bytes(s);
    if (write_first)
        t->pixels[end] = 0;
    volatile unsigned char past = s->pixels[end];
    (void)past;
    if (!write_first)
        t->pixels[end] = 0;
}

// In the tight layout a byte past the last row's end is as much the first
// of a row past it: only the distance is told, and the end layout, whose
// padding tells them apart, names the row past the last.
void reads_one_byte_past(const plv_source_view* s, plv_view* t, void* c)
{
    copy(s, t, c);
    const unsigned char* last = s->pixels + std::ptrdiff_t(s->height - 1) * s->stride;
    volatile unsigned char sink = last[row_bytes(s)];
    (void)sink;
}

TEST(CheckFaults, ATouchPastTightRowsClaimsNoRowPastThem)
{
    const struct {
        int layout;
        plv_routine* routine;
        const char* words;
    } cases[] = {
        {PLV_LAYOUT_TIGHT, reads_one_byte_past,
         "tst_0_0 (tight layout): fault: reading the source 1 byte past its end, on an "
         "inaccessible page\n"},
        {PLV_LAYOUT_TIGHT, reads_a_row_past_and_writes_padding,
         "tst_0_0 (tight layout): fault: reading the source 1 byte past its end, on an "
         "inaccessible page\n"},
        {PLV_LAYOUT_END, reads_a_row_past_and_writes_padding,
         "tst_0_0 (end layout): fault: reading the source 65 bytes past its end, on an "
         "inaccessible page: row 393 of 393, one row past the last\n"},
    };
    for (const auto& k : cases) {
        plv_options options;
        plv_default_options(&options);
        options.layouts = k.layout;
        plv_check* check = plv_check_new(nullptr, nullptr, &options);
        EXPECT_EQ(plv_check_run(check, k.routine, nullptr, nullptr), PLV_STATUS_FINDINGS);
        const std::string text = report_of(check);
        EXPECT_NE(text.find(k.words), std::string::npos) << text.substr(0, 300);
        plv_check_free(check);
    }
}

TEST(CheckFaults, EveryBufferACallTouchedIsNamedTheFirstFirst)
{
    const std::string read = "reading the source 1 byte past its end, on an inaccessible page",
                      write = "writing the target 1 byte past its end, on an inaccessible page";
    const struct {
        plv_routine* routine;
        std::string line;
        int first_in_target;
    } cases[] = {
        {touches_both<false>, "tst_0_0 (end layout): fault: " + read + "; and " + write + "\n", 0},
        {touches_both<true>, "tst_0_0 (end layout): fault: " + write + "; and " + read + "\n", 1},
    };
    for (const auto& c : cases) {
        plv_options options;
        plv_default_options(&options);
        options.layouts = PLV_LAYOUT_END;
        plv_check* check = plv_check_new(nullptr, nullptr, &options);
        EXPECT_EQ(plv_check_run(check, c.routine, nullptr, nullptr), PLV_STATUS_FINDINGS);
        const std::string text = report_of(check);
        EXPECT_NE(text.find(c.line), std::string::npos) << text.substr(0, 600);
        const plv_result* result = plv_check_result(check);
        const plv_record* r = record_of(result, 0, 0);
        const plv_detail* d = PLV_DETAIL(result, r - result->records);
        EXPECT_EQ(r->fault_in_target, c.first_in_target);
        EXPECT_EQ(d->other_touch, 1);
        EXPECT_EQ(d->other_in_target, 1 - c.first_in_target);
        EXPECT_EQ(d->other_offset, 1);
        const std::string json = report_of(check, PLV_FORMAT_JSON);
        EXPECT_NE(json.find(std::string(",\"other\":{\"access\":\"") +
                            (c.first_in_target ? "read\",\"buffer\":\"source\""
                                               : "write\",\"buffer\":\"target\"") +
                            ",\"offset\":1,"),
                  std::string::npos)
            << json.substr(0, 600);
        plv_check_free(check);
    }
}

// A call that overran its target and wrote into its source: both listed,
// in the order the manual gives (fault, overrun, source changed, differs).
TEST(CheckFaults, AnOverrunAndAChangedSourceAreListedInTheirOrder)
{
    plv_options options;
    plv_default_options(&options);
    options.layouts = PLV_LAYOUT_ALIGNED;
    plv_check* check = plv_check_new(nullptr, nullptr, &options);
    EXPECT_EQ(plv_check_run(
                  check,
                  [](const plv_source_view* s, plv_view* t, void* c) {
                      copy(s, t, c);
                      const_cast<unsigned char*>(s->pixels)[0] ^= 1;  // into its source
                      t->pixels[row_bytes(s)] = 0;                    // past row 0
                  },
                  nullptr, nullptr),
              PLV_STATUS_FINDINGS);
    const std::string text = report_of(check);
    EXPECT_EQ(text.rfind("tst_0_0 (aligned layout): overrun: poison changed after row 0, up to 1 "
                         "byte from the pixels\n"
                         "  also, in the aligned layout: source changed: the routine wrote into "
                         "its source\n",
                         0),
              0u)
        << text.substr(0, 400);
    EXPECT_EQ(record_of(plv_check_result(check), 0, 0)->findings,
              (1 << PLV_OUTCOME_OVERRUN) | (1 << PLV_OUTCOME_SOURCE_CHANGED));
    plv_check_free(check);
}

// A check run from inside a routine's call is refused; the outer run goes on.
std::string inner_error;
int inner_status = -1;
void runs_a_check_inside(const plv_source_view* s, plv_view* t, void* c)
{
    if (inner_status < 0) {
        plv_check* inner = plv_check_new(nullptr, nullptr, nullptr);
        inner_status = plv_check_run(inner, copy, nullptr, nullptr);
        inner_error = plv_check_error(inner);
        plv_check_free(inner);
    }
    copy(s, t, c);
}

TEST(CheckFaults, ACheckInsideARoutineIsRefused)
{
    plv_check* check = plv_check_new(nullptr, nullptr, nullptr);
    EXPECT_EQ(plv_check_run(check, runs_a_check_inside, nullptr, nullptr), PLV_STATUS_PASS);
    EXPECT_EQ(inner_status, PLV_STATUS_TROUBLE);
    EXPECT_NE(inner_error.find("already running in this thread"), std::string::npos);
    plv_check_free(check);
}

// A write a whole page or two past a buffer's end: named with the buffer it
// lies past, at its distance.
template <bool target, int pages>
void writes_pages_past(const plv_source_view* s, plv_view* t, void* c)
{
    copy(s, t, c);
    const long page = long(*static_cast<std::size_t*>(c));
    const std::size_t span = std::size_t(s->stride) * std::size_t(s->height - 1) + row_bytes(s);
    unsigned char* base = target ? t->pixels : const_cast<unsigned char*>(s->pixels);
    *reinterpret_cast<volatile unsigned char*>(base + span + pages * page) = 1;
}

TEST(CheckFaults, ATouchFarPastABufferIsToldByItsAddress)
{
    std::size_t page = system_page_size();
    const struct {
        const char* what;
        plv_routine* routine;
        int in_target;
        long long offset;
    } cases[] = {
        {"one page past the target", writes_pages_past<true, 1>, 1, (long long)page + 1},
        {"two pages past the target", writes_pages_past<true, 2>, 1, 2 * (long long)page + 1},
        {"one page past the source", writes_pages_past<false, 1>, 0, (long long)page + 1},
        {"two pages past the source", writes_pages_past<false, 2>, 0, 2 * (long long)page + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plv_options options;
        plv_default_options(&options);
        options.layouts = PLV_LAYOUT_END;
        plv_check* check = plv_check_new(nullptr, nullptr, &options);
        EXPECT_EQ(plv_check_run(check, c.routine, nullptr, &page), PLV_STATUS_FINDINGS);
        const plv_record* r = record_of(plv_check_result(check), 2, 3);
        ASSERT_EQ(r->result, PLV_OUTCOME_FAULT) << report_of(check).substr(0, 400);
        EXPECT_EQ(r->fault_kind, PLV_FAULT_GUARD);
        EXPECT_EQ(r->fault_in_target, c.in_target);
        EXPECT_EQ(r->fault_offset, c.offset);
        EXPECT_EQ(r->fault_access, PLV_ACCESS_WRITE);
        plv_check_free(check);
    }
}

void writes_past_the_last_row(const plv_source_view* s, plv_view* t, void* c)
{
    copy(s, t, c);
    std::memset(t->pixels + (s->height - 1) * t->stride + s->width, 0, 4);
}

void writes_before_the_first_row(const plv_source_view* s, plv_view* t, void* c)
{
    copy(s, t, c);
    t->pixels[-3] = 0;
}

// Without guard pages, status 0 still means nothing outside the crop was
// written: each buffer has a poisoned page on each side, checked after.
TEST(CheckFaults, WithoutGuardPagesAWriteOutsideIsStillAnOverrun)
{
    const struct {
        const char* what;
        plv_routine* routine;
        int layouts;
        std::string line;
    } cases[] = {
        {"4 bytes past the last row, at a page's end", writes_past_the_last_row, PLV_LAYOUT_END,
         "overrun: poison changed after the last row, up to 4 bytes from the pixels"},
        {"3 bytes before the first row", writes_before_the_first_row, PLV_LAYOUT_ALIGNED,
         "overrun: poison changed before the first row, up to 3 bytes from the pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plv_options options;
        plv_default_options(&options);
        options.guard_pages = 0;
        options.layouts = c.layouts;
        plv_check* check = plv_check_new(nullptr, nullptr, &options);
        EXPECT_EQ(plv_check_run(check, c.routine, nullptr, nullptr), PLV_STATUS_FINDINGS);
        EXPECT_EQ(plv_check_result(check)->totals.overrun, 64) << report_of(check);
        EXPECT_NE(report_of(check).find(c.line), std::string::npos) << report_of(check);
        EXPECT_EQ(plv_check_run(check, copy, nullptr, nullptr), PLV_STATUS_PASS);
        plv_check_free(check);
    }
}

// A routine that does its work in a thread of its own: its touch of a guard
// page is found as the calling thread's would be.
void reads_past_in_a_thread(const plv_source_view* s, plv_view* t, void* c)
{
    std::thread worker([&] {
        copy(s, t, c);
        volatile unsigned char sink =
            s->pixels[std::size_t(s->height - 1) * std::size_t(s->stride) + row_bytes(s)];
        (void)sink;
    });
    worker.join();
}

TEST(CheckFaults, AGuardTouchInARoutinesOwnThreadIsFound)
{
    plv_options options;
    plv_default_options(&options);
    options.layouts = PLV_LAYOUT_END;
    plv_check* check = plv_check_new(nullptr, nullptr, &options);
    EXPECT_EQ(plv_check_run(check, reads_past_in_a_thread, nullptr, nullptr), PLV_STATUS_FINDINGS);
    EXPECT_EQ(plv_check_result(check)->totals.fault, 64) << report_of(check).substr(0, 300);
    EXPECT_NE(report_of(check).find("fault: reading the source 1 byte past its end"),
              std::string::npos);
    plv_check_free(check);
}

// Eight threads, each running checks of faulting and right routines, give
// the reports those checks give alone.
TEST(CheckFaults, ChecksInSeveralThreadsGiveWhatTheyGiveAlone)
{
    std::vector<std::uint8_t> pixels(64 * 20);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t(i * 37 + i / 64);
    const plv_source_view picture = source_view(pixels.data(), 64, 64, 20, 8);
    std::vector<plv_routine*> routines = {copy, writes_past_the_last_row, overflows_its_stack};
#if defined(__x86_64__)
    routines.push_back(aligned_load);
    routines.push_back(wild_store);
#endif
    std::vector<std::string> alone;
    for (plv_routine* r : routines) {
        plv_check* check = plv_check_new(&picture, nullptr, nullptr);
        plv_check_run(check, r, nullptr, nullptr);
        alone.push_back(report_of(check, PLV_FORMAT_JSON));
        plv_check_free(check);
    }
    const process_handlers before = handlers_now();
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            plv_check* check = plv_check_new(&picture, nullptr, nullptr);
            for (int round = 0; round < 50; ++round) {
                const std::size_t i = std::size_t(t + round) % routines.size();
                plv_check_run(check, routines[i], nullptr, nullptr);
                wrong[std::size_t(t)] += report_of(check, PLV_FORMAT_JSON) != alone[i];
            }
            plv_check_free(check);
        });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(wrong[std::size_t(t)], 0) << "thread " << t;
    EXPECT_TRUE(handlers_now() == before) << "the handlers are the process's own again";
}

}  // namespace
