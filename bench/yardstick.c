/* plorvane_yardstick FILE: writes the same 64 crop files as plorvane, with the
 * same guarantee (each created exclusively under a temporary name, then renamed
 * onto its own), with as little work as the job allows: plain C with no runtime
 * beyond libc, the picture read once, and each file sent in one writev straight
 * from it. It is what the disk and the kernel allow, the benchmark's yardstick.
 * It checks nothing about the input. */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/uio.h>
#include <unistd.h>

#include "base/picture_formats.h"

enum { top = crop_top, rows = crop_height };

static uint8_t file[djp_pixels_at + picture_width * picture_height];

static void fail(const char* what)
{
    perror(what);
    exit(1);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fputs("usage: plorvane_yardstick FILE\n", stderr);
        return 2;
    }
    const int in = open(argv[1], O_RDONLY);
    if (in < 0 || read(in, file, sizeof file) != (ssize_t)sizeof file)
        fail(argv[1]);
    close(in);
    const uint8_t* pixels = file + djp_pixels_at;

    char temp[64];
    snprintf(temp, sizeof temp, ".yardstick-%ld", (long)getpid());
    uint8_t header[pmt_header_size] = {0};
    header[pmt_magic_at] = PMT_MAGIC[0];
    header[pmt_magic_at + 1] = PMT_MAGIC[1];
    header[pmt_depth_at] = pmt_depth;
    put_le16(header + pmt_height_at, rows);
    put_le16(header + pmt_y_at, top);
    put_le16(header + pmt_one_words_at, 1);
    put_le16(header + pmt_one_words_at + 2, 1);
    struct iovec parts[2 + rows];
    parts[0] = (struct iovec){header, sizeof header};
    parts[1] = (struct iovec){file + djp_palette_at, palette_bytes};

    for (int k = 0; k < crop_steps; ++k) {
        for (int m = 0; m < crop_steps; ++m) {
            const int width = picture_width - k - m;
            put_le16(header + pmt_width_at, width);
            put_le16(header + pmt_x_at, m);
            for (int r = 0; r < rows; ++r)
                parts[2 + r] =
                    (struct iovec){(void*)(pixels + (top + r) * picture_width + m), (size_t)width};
            const ssize_t total = pmt_pixels_at + (ssize_t)width * rows;

            const int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0)
                fail(temp);
            if (writev(fd, parts, 2 + rows) != total || close(fd) != 0)
                fail(temp);
            char name[32];
            snprintf(name, sizeof name, "tst_%d_%d.pmt", m, k);
            if (rename(temp, name) != 0)
                fail(name);
        }
    }
    return 0;
}
