// plorvane_baseline FILE: writes the same 64 crop files as plorvane, with the same
// guarantee (each written under a temporary name and renamed onto its own), but
// with as little work as the job allows: the picture is read once, and each file
// goes out in a single writev straight from it. It is the yardstick of the
// benchmark: what the disk and the kernel allow. It checks nothing about the input.
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr int width = 640, height = 400, top = 5, rows = 393;
std::uint8_t file[12 + 768 + width * height];

void fail(const char* what)
{
    std::perror(what);
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: plorvane_baseline FILE\n", stderr);
        return 2;
    }
    const int in = open(argv[1], O_RDONLY);
    if (in < 0 || read(in, file, sizeof file) != ssize_t(sizeof file))
        fail(argv[1]);
    close(in);
    const std::uint8_t* palette = file + 12;
    const std::uint8_t* pixels = file + 12 + 768;

    const std::string temp = ".baseline-" + std::to_string(getpid());
    for (int k = 0; k < 8; ++k) {
        for (int m = 0; m < 8; ++m) {
            const int w = width - k - m;
            std::uint8_t header[64] = {'P',
                                       'm',
                                       8,
                                       0,
                                       std::uint8_t(w),
                                       std::uint8_t(w >> 8),
                                       std::uint8_t(rows),
                                       std::uint8_t(rows >> 8),
                                       std::uint8_t(m),
                                       0,
                                       top,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       1,
                                       0,
                                       1,
                                       0};
            iovec parts[2 + rows];
            parts[0] = {header, sizeof header};
            parts[1] = {const_cast<std::uint8_t*>(palette), 768};
            for (int r = 0; r < rows; ++r)
                parts[2 + r] = {const_cast<std::uint8_t*>(pixels + (top + r) * width + m),
                                std::size_t(w)};
            const ssize_t total = 64 + 768 + ssize_t(w) * rows;

            const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0)
                fail(temp.c_str());
            if (writev(fd, parts, 2 + rows) != total || close(fd) != 0)
                fail(temp.c_str());
            const std::string name = "tst_" + std::to_string(m) + "_" + std::to_string(k) + ".pmt";
            if (rename(temp.c_str(), name.c_str()) != 0)
                fail(name.c_str());
        }
    }
    return 0;
}
