// make_sample FILE: writes the bundled test picture to FILE.
#include <cstdio>

#include "sample_picture.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: make_sample FILE\n", stderr);
        return 2;
    }
    const std::vector<std::uint8_t> file = sample_djp();
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // fclose writes out what is still buffered, so a full disk may show only here. It is tested
    // first so that the stream is closed even after a short write.
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
