// Runs interrupted or killed part-way, and runs beside stale temporaries of
// their process id: every output file present afterwards is one whole crop of
// one picture, and no temporary file looks like an output. POSIX: signals
// from another process, symbolic links.
#include <signal.h>
#include <string.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "test_support.h"
#include "two_pictures.h"

namespace {

namespace fs = std::filesystem;

// Waits until count output files in dir were written since `since`, or for at
// most five seconds. Replaced files count by their time, so that the signals
// below land at points of a run's progress, however fast the machine is.
void wait_for_outputs(const std::string& dir, int count, fs::file_time_type since)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        int written = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dir, error))
            if (looks_like_output(entry.path().filename().string()) &&
                entry.last_write_time(error) > since)
                ++written;
        if (written >= count || std::chrono::steady_clock::now() > give_up)
            return;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

// Marks every output file in dir as written long ago.
void age_outputs(const std::string& dir)
{
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& entry : fs::directory_iterator(dir))
        if (looks_like_output(entry.path().filename().string()))
            fs::last_write_time(entry.path(), old);
}

// Runs the tool `rounds` times in dir, on a.DJP and b.DJP in turn, replacing
// the files of the runs before, and sends sig once a share of the run's files
// is written, from none to nearly all over the rounds; checks dir after each.
// Returns how many runs the signal ended.
int signal_runs(const std::string& dir, const two_pictures& crops, int sig,
                bool temporaries_allowed, int rounds = ::rounds)
{
    EXPECT_EQ(run_plorvane({"a"}, dir).status, 0);
    int ended = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(testing::Message() << strsignal(sig) << ", round " << round);
        age_outputs(dir);
        const auto since = fs::file_time_type::clock::now() - std::chrono::seconds(1);
        const child_run run = start_plorvane({round % 2 ? "a" : "b"}, dir);
        wait_for_outputs(dir, 64 * round / rounds, since);
        const run_result r = signal_and_wait(run, sig);
        ended += r.signal == sig;
        EXPECT_EQ(r.out + r.err, "");
        expect_only_whole_crops(dir, crops, temporaries_allowed);
    }
    return ended;
}

// An interrupt removes the file being written and ends the run by that signal,
// so the shell still sees an interrupted command; the files in place stay whole.
// So does every other signal that ends a process, in fewer rounds.
TEST_F(Robustness, InterruptedRunLeavesNoTemporaryFile)
{
    for (int sig : ending_signals()) {
        const bool interrupt = sig == SIGINT || sig == SIGTERM || sig == SIGHUP;
        const int runs = interrupt ? rounds : rounds / 4;
        EXPECT_GT(signal_runs(dir.path, crops, sig, false, runs), runs / 2) << strsignal(sig);
    }
}

// A signal the run was started with ignored, as under nohup, stays ignored.
TEST_F(Robustness, IgnoredHangupStaysIgnored)
{
    const auto since = fs::file_time_type::clock::now() - std::chrono::seconds(1);
    const child_run run = start_plorvane({"a"}, dir.path, {.ignored_signal = SIGHUP});
    // While it writes, long after it has set its handlers.
    wait_for_outputs(dir.path, 4, since);
    for (int i = 0; i < 20; ++i) {
        kill(run.pid, SIGHUP);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const run_result r = wait_program(run);
    EXPECT_EQ(r.status, 0) << "ended by signal " << r.signal;
    EXPECT_EQ(list_dir(dir.path).size(), 66u);
}

// Leftovers of an earlier process with the same id, in the way of the temporary
// names: a file and a symbolic link to a victim. The tool creates its own
// temporary file exclusively, past them, never writes through the link, and an
// interrupt at any point removes only what the tool made.
TEST_F(Robustness, StaleTemporariesOfTheSameIdStay)
{
    write_file(dir / "victim", from_string("victim"));
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        age_outputs(dir.path);
        const auto since = fs::file_time_type::clock::now() - std::chrono::seconds(1);
        const child_run run = start_plorvane({round % 2 ? "a" : "b"}, dir.path,
                                             {.stale_prefix = ".plorvane-", .stale_count = 4});
        if (round > 0) {  // the first round runs to its end
            wait_for_outputs(dir.path, 64 * round / rounds, since);
            kill(run.pid, SIGTERM);
        }
        const run_result r = wait_program(run);
        if (round == 0) {
            EXPECT_EQ(r.status, 0);
        } else if (r.signal != SIGTERM) {
            EXPECT_EQ(r.status, 0) << "ended by signal " << r.signal;
        }
        EXPECT_EQ(r.out + r.err, "");
        EXPECT_EQ(read_file(dir / "victim"), from_string("victim"));
        for (int n = 0; n < 4; ++n) {
            const std::string stale =
                dir / (".plorvane-" + std::to_string(run.pid) + "-" + std::to_string(n));
            if (n % 2) {
                EXPECT_TRUE(fs::is_symlink(stale)) << stale;
            } else {
                EXPECT_EQ(read_file(stale), from_string("stale")) << stale;
            }
            fs::remove(stale);
        }
        expect_only_whole_crops(dir.path, crops, false);
    }
}

// SIGKILL cannot be caught: a temporary file may stay, but never a torn output.
TEST_F(Robustness, KilledRunLeavesOnlyWholeFiles)
{
    EXPECT_GT(signal_runs(dir.path, crops, SIGKILL, true), 0);
}

}  // namespace
