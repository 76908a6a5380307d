// Runs that overlap: every output file present afterwards is one whole crop of
// one picture, and no temporary file looks like an output.
#include <gtest/gtest.h>

#include <algorithm>

#include "two_pictures.h"

namespace {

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

}  // namespace
