// The system room's files as the programs rely on them, on POSIX: an input
// opened for reading only, and a name that stands for a FIFO by the time it
// is opened never blocks the open.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "system/files.h"
#include "test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What open_regular_file looked at was a file; by the open, a FIFO stands
// there: the open must not wait for a writer, and nothing is kept. Run in a
// child with an alarm, so that an open that blocks ends the child instead
// of the suite.
TEST(FilesDeathTest, AFifoByTheTimeOfTheOpenDoesNotBlock)
{
    scratch_dir dir;
    const std::string fifo = dir / "swapped";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EXIT(
        {
            alarm(10);
            file_kind kind = regular_file;
            std::FILE* f = open_if_regular(fifo.c_str(), kind);
            std::_Exit(f == nullptr && kind == special_file ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The input is opened for reading alone, so that a file the user may only
// read works, and nothing the tool does can write it (as root too, where
// permissions would not tell).
TEST(Files, AnInputIsOpenedForReadingOnly)
{
    scratch_dir dir;
    const std::string name = dir / "in";
    write_file(dir / "in", bytes(16, 7));
    for (std::FILE* f : {open_input_file(name.c_str()), [&] {
                             file_kind kind;
                             return open_regular_file(name.c_str(), kind);
                         }()}) {
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(fcntl(fileno(f), F_GETFL) & O_ACCMODE, O_RDONLY);
        std::fclose(f);
    }
}

}  // namespace
