// Memory running out at any point of a companion's run, from the least address
// space it can start in upwards, in small steps: every run either succeeds or
// says "PROGRAM: NAME: out of memory", NAME one it was given, with its failure
// status; none aborts, crashes, blames no file or leaves a temporary file.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "companions/common/file_io.h"
#include "imagefiles/output_stream.h"

#include "sample/sample_picture.h"
#include "test_support.h"

namespace {

struct sweep_case {
    const char* name;
    const char* binary;
    std::vector<std::string> args;
    int failure;
};

// The least address space, in KiB, that the program's --version runs in.
long long least_to_start(const char* binary, const std::string& cwd)
{
    long long low = 256, high = 256 << 10;  // fails, runs
    while (high - low > 4) {
        const long long mid = (low + high) / 2;
        const run_result r = run_program(binary, {"--version"}, cwd, {.memory_limit = mid << 10});
        (r.status == 0 ? high : low) = mid;
    }
    return high;
}

TEST(OutOfMemory, EveryLimitGivesSuccessOrTheMessage)
{
    if (address_sanitized)
        GTEST_SKIP() << "AddressSanitizer needs more address space than the limits leave";
    scratch_dir dir;
    write_file(dir / "s.DJP", sample_djp());
    ASSERT_EQ(run_program(PMTSAMPLE_BINARY, {"--png", "s.png"}, dir.path).status, 0);
    std::filesystem::create_directory(dir / "o");
    std::filesystem::create_directory(dir / "e");
    std::filesystem::create_directory(dir / "a");
    for (const char* name : {"tst_0_0.pmt", "tst_1_0.pmt"}) {
        write_file(dir / ("e/" + std::string(name)), sample_crop(name[4] - '0', 0));
        write_file(dir / ("a/" + std::string(name)), sample_crop(name[4] - '0', 0));
    }
    const sweep_case cases[] = {
        {"pmt2png", PMT2PNG_BINARY, {"s.DJP", "o/x.png"}, 1},
        {"png2djp", PNG2DJP_BINARY, {"s.png", "o/x.DJP"}, 1},
        {"pmtcmp", PMTCMP_BINARY, {"s.DJP", "s.png"}, 2},
        {"pmtcmp", PMTCMP_BINARY, {"--diff", "o/d.png", "s.DJP", "s.png"}, 2},
        {"pmtcmp", PMTCMP_BINARY, {"--diff", "o", "e", "a"}, 2},
        {"pmtcrops", PMTCROPS_BINARY, {"--left", "0-1", "--directory", "o", "s.DJP"}, 1},
        {"pmtcrops", PMTCROPS_BINARY, {"--png", "--right", "0", "--directory", "o", "s.png"}, 1},
        {"pmtsample", PMTSAMPLE_BINARY, {"--png", "o/p.png"}, 1},
    };
    for (const sweep_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const long long start = least_to_start(c.binary, dir.path);
        int runs = 0, in_a_row = 0;
        for (long long kib = start; in_a_row < 8 && kib < start + (64 << 10); kib += 8, ++runs) {
            const run_result r =
                run_program(c.binary, c.args, dir.path, {.memory_limit = kib << 10});
            const bool ok = r.status == 0;
            in_a_row = ok ? in_a_row + 1 : 0;
            // Whatever the run came to, no temporary file stays behind: one a
            // worker's failed allocation cut short goes too.
            for (const std::string& name : list_dir(dir / "o"))
                ASSERT_NE(name[0], '.') << kib << " KiB: " << name << " left, " << r.err;
            if (ok)
                continue;
            ASSERT_EQ(r.status, c.failure) << kib << " KiB: signal " << r.signal << ", " << r.err;
            bool named = false;
            for (const std::string& arg : c.args)
                named = named || r.err == std::string(c.name) + ": " + arg + ": out of memory\n" ||
                        r.err.rfind(std::string(c.name) + ": " + arg + "/", 0) == 0;
            ASSERT_TRUE(named) << kib << " KiB: " << r.err;
        }
        EXPECT_EQ(in_a_row, 8) << "it never ran through, from " << start << " KiB on";
        EXPECT_GT(runs, 8) << "no limit between starting and running through";
    }
}

// Memory that runs out on a worker while the calling thread writes a file:
// that file's temporary goes, and the program ends with its message and
// failure status. In a child: the worker's allocation fails at once.
std::string written_in_child;
void* volatile kept = nullptr;  // what the worker was given, were it given anything

int writes_while_a_worker_runs_out(int, char**)
{
    working_on(written_in_child);
    open_output(written_in_child.c_str());
    put_bytes("half", 4);
    std::thread worker([] {
        volatile std::size_t huge = std::size_t(-1) / 2;
        kept = ::operator new(huge);
    });
    worker.join();
    return 0;
}

TEST(OutOfMemoryDeathTest, OnAWorkerTheTemporaryBeingWrittenGoes)
{
    if (address_sanitized)
        GTEST_SKIP() << "AddressSanitizer ends a process whose allocation fails";
    scratch_dir dir;
    written_in_child = dir / "c.png";
    auto run = [] {
        char name[] = "pmtcrops";
        char* argv[] = {name, nullptr};
        std::_Exit(run_companion("pmtcrops", writes_while_a_worker_runs_out, 1, argv, 1));
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(1), "pmtcrops: .*c.png: out of memory");
    EXPECT_TRUE(list_dir(dir.path).empty());
}

}  // namespace
