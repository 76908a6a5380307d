// Runs that overlap or are killed part-way: every output file present afterwards
// is one whole crop of one picture, and no temporary file looks like an output.
#include <signal.h>
#include <string.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "sample/sample_picture.h"
#include "test_support.h"

namespace {

constexpr int rounds = 20;

// True when name matches the shell pattern tst_*_*.pmt.
bool looks_like_output(const std::string& name)
{
    const std::string head = "tst_", tail = ".pmt";
    return name.size() >= head.size() + 1 + tail.size() && name.rfind(head, 0) == 0 &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0 &&
           name.find('_', head.size()) < name.size() - tail.size();
}

struct two_pictures {
    std::map<std::string, bytes> plain, inverted;  // crop files by name
    two_pictures()
    {
        for (const scheduled_crop& c : schedule()) {
            plain[c.name] = sample_crop(c.m, c.k);
            inverted[c.name] = sample_crop(c.m, c.k, true);
        }
    }
};

// Checks every entry of dir: a picture, a whole crop of either picture, or, when
// temporaries are allowed, a leftover that cannot be taken for an output.
void expect_only_whole_crops(const std::string& dir, const two_pictures& crops,
                             bool temporaries_allowed)
{
    for (const std::string& name : list_dir(dir)) {
        if (name == "a.DJP" || name == "b.DJP")
            continue;
        if (looks_like_output(name)) {
            ASSERT_TRUE(crops.plain.count(name)) << name;
            const bytes file = read_file(dir + "/" + name);
            EXPECT_TRUE(file == crops.plain.at(name) || file == crops.inverted.at(name))
                << name << " is not a whole crop of either picture (" << file.size() << " bytes)";
            continue;
        }
        EXPECT_TRUE(temporaries_allowed) << "left behind: " << name;
        EXPECT_EQ(name.rfind(".plorvane-", 0), 0u) << name;
    }
}

// A folder holding two pictures, a.DJP and b.DJP (the sample inverted), and the
// crops that either may give.
class Robustness : public testing::Test {
  protected:
    const two_pictures crops;
    scratch_dir dir;
    void SetUp() override
    {
        write_file(dir / "a.DJP", sample_djp());
        write_file(dir / "b.DJP", inverted_sample_djp());
    }
};

TEST_F(Robustness, ConcurrentRunsLeaveWholeFiles)
{
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const child_run a = start_plorvane({"a"}, dir.path);
        const child_run b = start_plorvane({"b"}, dir.path);
        for (const run_result& r : {wait_program(a), wait_program(b)}) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "");
        }
        std::vector<std::string> names = schedule_names();
        names.push_back("a.DJP");
        names.push_back("b.DJP");
        std::sort(names.begin(), names.end());
        ASSERT_EQ(list_dir(dir.path), names);
        expect_only_whole_crops(dir.path, crops, false);
    }
}

#ifndef _WIN32

// Runs the tool `rounds` times in dir, on a.DJP and b.DJP in turn, sending sig at
// moments spread over the length of one whole run, however fast it is here, and
// checks dir after each. Returns how many runs the signal ended.
int signal_runs(const std::string& dir, const two_pictures& crops, int sig,
                bool temporaries_allowed)
{
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(run_plorvane({"a"}, dir).status, 0);
    const auto whole_run = std::chrono::steady_clock::now() - begin;

    int ended = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(testing::Message() << strsignal(sig) << ", round " << round);
        const child_run run = start_plorvane({round % 2 ? "a" : "b"}, dir);
        std::this_thread::sleep_for(whole_run * round / rounds);
        kill(run.pid, sig);
        const run_result r = wait_program(run);
        if (r.signal == sig)
            ++ended;
        else
            EXPECT_EQ(r.status, 0) << "ended by signal " << r.signal;
        EXPECT_EQ(r.out + r.err, "");
        expect_only_whole_crops(dir, crops, temporaries_allowed);
    }
    return ended;
}

#endif

// An interrupt removes the file being written and ends the run by that signal,
// so the shell still sees an interrupted command; the files in place stay whole.
TEST_F(Robustness, InterruptedRunLeavesNoTemporaryFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "signals from another process are POSIX's";
#else
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        EXPECT_GT(signal_runs(dir.path, crops, sig, false), rounds / 2) << strsignal(sig);
#endif
}

// A signal the run was started with ignored, as under nohup, stays ignored.
TEST_F(Robustness, IgnoredHangupStaysIgnored)
{
#ifdef _WIN32
    GTEST_SKIP() << "signals from another process are POSIX's";
#else
    const child_run run = start_plorvane({"a"}, dir.path, {.ignored_signal = SIGHUP});
    for (int i = 0; i < 20; ++i) {
        kill(run.pid, SIGHUP);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const run_result r = wait_program(run);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(list_dir(dir.path).size(), 66u);
#endif
}

// SIGKILL cannot be caught: a temporary file may stay, but never a torn output.
TEST_F(Robustness, KilledRunLeavesOnlyWholeFiles)
{
#ifdef _WIN32
    GTEST_SKIP() << "signals from another process are POSIX's";
#else
    EXPECT_GT(signal_runs(dir.path, crops, SIGKILL, true), 0);
#endif
}

}  // namespace
