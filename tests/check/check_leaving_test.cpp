// How a routine may leave its call other than by returning, and what the
// library makes of each: a jump out (longjmp, siglongjmp) is found at the
// library's next entry in that thread from any frame, the handlers and the
// alternate stack put back and the abandoned check told; a C++ exception or
// plv_check_fail is a finding of its crop alone; exit() never ends the test
// binary as a pass; a signal mask the routine changed is put back, and a
// signal another process sends keeps its meaning.
#include <gtest/gtest.h>

#include <chrono>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "check_support.h"
#include "on_this_system.h"
#include "plorvane/check.hpp"

namespace {

// The jump buffers a routine leaves by, on the crop 2,5 of the aligned layout.
std::jmp_buf plain_landing;
#ifndef _WIN32
sigjmp_buf signal_landing;
#endif
bool with_siglongjmp = false;

void jumps_out_at_2_5(const plv_source_view* s, plv_view* t, void* c)
{
    if (s->x == 2 && s->width == 640 - 2 - 5 && t->pixels != nullptr) {
#ifndef _WIN32
        if (with_siglongjmp)
            siglongjmp(signal_landing, 1);
#endif
        std::longjmp(plain_landing, 1);
    }
    copy(s, t, c);
}

// Runs a check that jumps out; returns it (abandoned, not yet known to be).
// The setjmp is in the caller's frame, as a test's own or an assertion
// library's is: lands_here is called by the caller after the jump.
__attribute__((noinline)) void run_that_jumps(plv_check* check)
{
    plv_check_run(check, jumps_out_at_2_5, nullptr, nullptr);
    ADD_FAILURE() << "the run returned";
}

// Deeper frames before the next entry: recursion, each frame written.
__attribute__((noinline)) std::string deeper(plv_check* check, int depth)
{
    volatile char frame[256];
    frame[0] = char(depth);
    std::string error = depth > 0 ? deeper(check, depth - 1) : plv_check_error(check);
    frame[1] = char(error.size());  // no call in tail position: each frame stays
    asm volatile("" ::"r"(frame) : "memory");
    return error;
}

// A deeper frame that leaves its bytes as the stack had them, so that the
// run's frame may look whole from it: the walk of the frames decides.
__attribute__((noinline)) std::string below_an_unwritten_frame(plv_check* check)
{
    volatile char unwritten[16384];
    asm volatile("" ::"r"(unwritten) : "memory");
    return plv_check_error(check);
}

__attribute__((noinline)) std::string sibling(plv_check* check) { return plv_check_error(check); }

// Where the next entry comes from, after the jump.
enum class next_entry { same_function, sibling, deeper, below_unwritten, another_check };

// One run left by a jump, and the next entry from where shape says: the
// abandoned check's words, or "" where the jump did not come.
__attribute__((noinline)) std::string jump_and_enter(next_entry shape, bool sig)
{
    plv_check* volatile check = plv_check_new(nullptr, nullptr, nullptr);
    volatile bool jumped = false;
#ifndef _WIN32
    if (sig ? sigsetjmp(signal_landing, 1) != 0 : setjmp(plain_landing) != 0)
#else
    (void)sig;
    if (setjmp(plain_landing) != 0)
#endif
        jumped = true;
    if (!jumped)
        run_that_jumps(check);
    std::string error;
    switch (shape) {
    case next_entry::same_function:
        error = plv_check_error(check);
        break;
    case next_entry::sibling:
        error = sibling(check);
        break;
    case next_entry::deeper:
        error = deeper(check, 40);
        break;
    case next_entry::below_unwritten:
        error = below_an_unwritten_frame(check);
        break;
    case next_entry::another_check: {
        plv_check* other = plv_check_new(nullptr, nullptr, nullptr);
        EXPECT_EQ(plv_check_run(other, copy, nullptr, nullptr), PLV_STATUS_PASS)
            << plv_check_error(other);
        plv_check_free(other);
        error = plv_check_error(check);
        break;
    }
    }
    EXPECT_EQ(plv_check_result(check), nullptr);
    EXPECT_NE(report_of(check).find("trouble: " + error), std::string::npos);
    // The check works again.
    EXPECT_EQ(plv_check_run(check, copy, nullptr, nullptr), PLV_STATUS_PASS)
        << plv_check_error(check);
    plv_check_free(check);
    return jumped ? error : "";
}

TEST(CheckLeaving, AJumpOutIsFoundFromAnyFrameAndLeavesTheProcessAsItWas)
{
    const struct {
        const char* what;
        next_entry entry;
    } shapes[] = {
        {"the same function", next_entry::same_function},
        {"a sibling function", next_entry::sibling},
        {"a deeper frame", next_entry::deeper},
        {"below a frame left unwritten", next_entry::below_unwritten},
        {"another check's run", next_entry::another_check},
    };
    const std::string unfinished = "the last run was left unfinished: the routine of check tst "
                                   "left its call on tst_2_5, aligned layout, by a jump";
    for (const bool sig : {false, true}) {
        if (sig && !has_siglongjmp)
            continue;
        const process_handlers before = handlers_now();
        with_siglongjmp = sig;
        for (const auto& shape : shapes) {
            SCOPED_TRACE(std::string(shape.what) + (sig ? ", siglongjmp" : ", longjmp"));
            // Three rounds: a loop of runs, each left by a jump.
            for (int round = 0; round < 3; ++round) {
                const std::string error = jump_and_enter(shape.entry, sig);
                EXPECT_EQ(error.find(unfinished), 0u) << error;
                // The handlers and the alternate stack as they were before the run.
                EXPECT_TRUE(handlers_now() == before);
            }
        }
    }
}

// An abandoned check freed as the first entry: nothing leaks, nothing breaks.
TEST(CheckLeaving, AnAbandonedCheckCanBeFreedAtOnce)
{
    plv_check* check = plv_check_new(nullptr, nullptr, nullptr);
    with_siglongjmp = false;
    if (setjmp(plain_landing) == 0)
        run_that_jumps(check);
    plv_check_free(check);
    plorvane::check next;
    EXPECT_EQ(next.run([](const plv_source_view& s, plv_view& t) { copy(&s, &t, nullptr); }),
              PLV_STATUS_PASS)
        << next.error();
}

void throws_at_4_3(const plv_source_view* s, plv_view* t, void* c)
{
    if (s->x == 4 && s->width == 640 - 4 - 3)
        throw std::runtime_error("bad crop 4 3");
    copy(s, t, c);
}

struct not_an_exception {
    int code;
};

TEST(CheckLeaving, AnExceptionIsAFindingOfItsCropAlone)
{
    const std::string words = "tst_4_3 (aligned layout): fault: the routine threw "
                              "std::runtime_error: bad crop 4 3\n";
    // Through the C interface, from a C++ routine.
    plv_check* check = plv_check_new(nullptr, nullptr, nullptr);
    ASSERT_EQ(plv_check_run(check, throws_at_4_3, nullptr, nullptr), PLV_STATUS_FINDINGS)
        << plv_check_error(check);
    const plv_result* result = plv_check_result(check);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->totals.same, 63);
    EXPECT_EQ(result->totals.fault, 1);
    EXPECT_EQ(record_of(result, 4, 3)->fault_kind, PLV_FAULT_THREW);
    EXPECT_NE(report_of(check).find(words), std::string::npos) << report_of(check);
    EXPECT_NE(report_of(check, PLV_FORMAT_JSON)
                  .find("\"fault\":{\"kind\":\"threw\",\"layout\":\"aligned\",\"reason\":\"the "
                        "routine threw std::runtime_error: bad crop 4 3\"}"),
              std::string::npos);
    plv_check_free(check);

    // Through check.hpp, from a lambda; and a throw of no std::exception.
    plorvane::check cpp;
    EXPECT_EQ(cpp.run([](const plv_source_view& s, plv_view& t) {
        if (s.x == 4 && s.width == 640 - 4 - 3)
            throw std::runtime_error("bad crop 4 3");
        if (s.x == 1 && s.width == 640 - 1)
            throw not_an_exception{3};
        copy(&s, &t, nullptr);
    }),
              PLV_STATUS_FINDINGS)
        << cpp.error();
    ASSERT_NE(cpp.result(), nullptr);
    EXPECT_EQ(cpp.result()->totals.same, 62);
    EXPECT_NE(cpp.report().find(words), std::string::npos) << cpp.report();
    EXPECT_NE(cpp.report().find("tst_1_0 (aligned layout): fault: the routine threw "
                                "(anonymous namespace)::not_an_exception\n"),
              std::string::npos)
        << cpp.report();
    // The rule counts what failed as failed, not as differing; the JUnit's
    // root is the check's, as its trouble's is.
    EXPECT_NE(cpp.report().find("rule: none of that form fits the 2 that fail; 2 fault, 62 same\n"),
              std::string::npos)
        << cpp.report();
    EXPECT_NE(cpp.report(PLV_FORMAT_JUNIT).find("<testsuites name=\"plorvane\" tests=\"64\""),
              std::string::npos);

    // A throw from the reference is trouble: it is the caller's own code.
    EXPECT_EQ(cpp.run([](const plv_source_view& s, plv_view& t) { copy(&s, &t, nullptr); },
                      [](const plv_source_view&, plv_view&) { throw std::logic_error("no"); }),
              PLV_STATUS_TROUBLE);
    EXPECT_EQ(cpp.error(), "the reference routine threw: no");
    EXPECT_NE(cpp.report(PLV_FORMAT_JUNIT).find("<testsuites name=\"plorvane\" tests=\"1\""),
              std::string::npos);
}

void fails_on_odd_widths(const plv_source_view* s, plv_view* t, void* c)
{
    copy(s, t, c);
    if (s->width % 2)
        plv_check_fail("odd width");
}

TEST(CheckLeaving, PlvCheckFailIsAFindingAndFromTheReferenceTrouble)
{
    plv_check* check = plv_check_new(nullptr, nullptr, nullptr);
    ASSERT_EQ(plv_check_run(check, fails_on_odd_widths, nullptr, nullptr), PLV_STATUS_FINDINGS);
    const plv_result* result = plv_check_result(check);
    EXPECT_EQ(result->totals.fault, 32);
    EXPECT_EQ(result->totals.same, 32);
    EXPECT_EQ(record_of(result, 1, 0)->fault_kind, PLV_FAULT_FAILED);
    EXPECT_STREQ(record_of(result, 1, 0)->reason, "the routine failed: odd width");
    // From the reference: the run's trouble; plv_check_stop("") its own words.
    EXPECT_EQ(plv_check_run(check, copy, fails_on_odd_widths, nullptr), PLV_STATUS_TROUBLE);
    EXPECT_NE(std::string(plv_check_error(check)).find("the reference routine failed"),
              std::string::npos)
        << plv_check_error(check);
    EXPECT_NE(std::string(plv_check_error(check)).find("odd width"), std::string::npos);
    EXPECT_EQ(plv_check_run(
                  check, [](const plv_source_view*, plv_view*, void*) { plv_check_stop(""); },
                  nullptr, nullptr),
              PLV_STATUS_TROUBLE);
    EXPECT_STREQ(plv_check_error(check), "the routine stopped the run");
    plv_check_free(check);
}

// A routine that never returns on one crop: with a time limit, a finding of
// that crop alone, and the check goes on; without one the caller's to stop.
TEST(CheckLeaving, ARoutineThatNeverReturnsIsStoppedAtTheTimeLimit)
{
    plv_options options;
    plv_default_options(&options);
    EXPECT_EQ(options.time_limit, 0);
    options.time_limit = 200;
    plv_check* check = plv_check_new(nullptr, nullptr, &options);
    const auto spins_on_3_1 = [](const plv_source_view* s, plv_view* t, void* c) {
        if (s->x == 3 && s->width == 640 - 3 - 1)
            for (volatile int forever = 1; forever;)
                ;
        copy(s, t, c);
    };
    if (on_windows) {
        EXPECT_EQ(plv_check_run(check, spins_on_3_1, nullptr, nullptr), PLV_STATUS_TROUBLE);
        EXPECT_STREQ(plv_check_error(check), "time_limit is not kept on this system");
        plv_check_free(check);
        return;
    }
    ASSERT_EQ(plv_check_run(check, spins_on_3_1, nullptr, nullptr), PLV_STATUS_FINDINGS)
        << plv_check_error(check);
    const plv_result* result = plv_check_result(check);
    EXPECT_EQ(result->totals.same, 63);
    EXPECT_EQ(record_of(result, 3, 1)->fault_kind, PLV_FAULT_TIMEOUT);
    const std::string text = report_of(check);
    EXPECT_NE(text.find("tst_3_1 (aligned layout): fault: the routine did not return within 200 "
                        "ms\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("; each call within 200 ms\n"), std::string::npos) << text;
    // A routine that sleeps past it is stopped alike; the next run is as before.
    EXPECT_EQ(plv_check_run(
                  check,
                  [](const plv_source_view* s, plv_view* t, void* c) {
                      if (s->x == 0 && s->width == 640)
                          std::this_thread::sleep_for(std::chrono::seconds(5));
                      copy(s, t, c);
                  },
                  nullptr, nullptr),
              PLV_STATUS_FINDINGS);
    EXPECT_EQ(plv_check_result(check)->totals.fault, 1);
    EXPECT_EQ(plv_check_run(check, copy, nullptr, nullptr), PLV_STATUS_PASS) << report_of(check);
    plv_check_free(check);
}

}  // namespace
