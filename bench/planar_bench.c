/* The in-process check's cost on pictures of planes, for bench/run: the check
 * of 64 crops of an I420 picture converted to 32-bit pixels in both default
 * layouts, and the same conversion run twice on each crop in plain buffers
 * (as the reference once and the routine once); and the check of 4,096 crops
 * (m, k, t, b each 0-7) of a copy. Prints the three medians, in nanoseconds,
 * over ROUNDS rounds taken in turn. Usage: planar_bench [ROUNDS] */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bench_time.h"
#include "plorvane/check.h"

static unsigned char clamp(int n)
{
    return (unsigned char)(n < 0 ? 0 : n > 255 * 256 ? 255 : n >> 8);
}

/* BT.601 in integers, from planes at their strides to rows of 4 bytes. */
static void convert(const unsigned char* y, ptrdiff_t ys, const unsigned char* u, ptrdiff_t us,
                    const unsigned char* v, ptrdiff_t vs, unsigned char* out, ptrdiff_t os, int w,
                    int h)
{
    for (int r = 0; r < h; ++r) {
        const unsigned char *yr = y + r * ys, *ur = u + (r / 2) * us, *vr = v + (r / 2) * vs;
        unsigned char* o = out + r * os;
        for (int x = 0; x < w; ++x) {
            const int Y = 298 * (yr[x] - 16), U = ur[x / 2] - 128, V = vr[x / 2] - 128;
            o[4 * x] = clamp(Y + 516 * U + 128);
            o[4 * x + 1] = clamp(Y - 100 * U - 208 * V + 128);
            o[4 * x + 2] = clamp(Y + 409 * V + 128);
            o[4 * x + 3] = 255;
        }
    }
}

static void i420_to_argb(const plv_source_view* s, plv_view* t, void* context)
{
    (void)context;
    const plv_source_plane* p = s->planes;
    convert(p[0].pixels, p[0].stride, p[1].pixels, p[1].stride, p[2].pixels, p[2].stride, t->pixels,
            t->stride, s->width, s->height);
}

static void copy(const plv_source_view* s, plv_view* t, void* context)
{
    (void)context;
    for (int y = 0; y < s->height; ++y)
        memcpy(t->pixels + y * t->stride, s->pixels + y * s->stride, (size_t)s->width);
}

/* The conversion twice on each crop of the check (x = 2m, y = 10), in plain
 * buffers. */
static void plain_calls(const unsigned char* y, const unsigned char* u, const unsigned char* v,
                        unsigned char* out)
{
    for (int k = 0; k <= 7; ++k)
        for (int m = 0; m <= 7; ++m)
            for (int twice = 0; twice < 2; ++twice)
                convert(y + 10 * 640 + 2 * m, 640, u + 5 * 320 + m, 320, v + 5 * 320 + m, 320, out,
                        4 * (640 - 2 * m - k), 640 - 2 * m - k, 400 - 10 - 2);
}

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? atoi(argv[1]) : 21;
    long long* checked = calloc((size_t)rounds, sizeof *checked);
    long long* plain = calloc((size_t)rounds, sizeof *plain);
    long long* many = calloc((size_t)rounds, sizeof *many);
    unsigned char *y = calloc(640 * 400, 1), *u = calloc(320 * 200, 1), *v = calloc(320 * 200, 1),
                  *out = calloc(640 * 4 * 400, 1);
    plv_options planar, rows;
    plv_default_options(&planar);
    planar.source_format = PLV_PICTURE_I420;
    planar.target_bits_per_pixel = 32;
    plv_default_options(&rows);
    rows.top = rows.bottom = 0;
    rows.top_high = rows.bottom_high = 7;
    plv_check* check = plv_check_new(NULL, NULL, &planar);
    plv_check* wide = plv_check_new(NULL, NULL, &rows);
    if (!checked || !plain || !many || !y || !u || !v || !out || !check || !wide)
        return 2;
    for (int i = 0; i < 640 * 400; ++i)
        y[i] = (unsigned char)(i * 7);
    for (int i = 0; i < 320 * 200; ++i)
        u[i] = (unsigned char)(i * 5), v[i] = (unsigned char)(i * 3);
    for (int r = 0; r < rounds; ++r) {
        long long start = clock_ns();
        if (plv_check_run(check, i420_to_argb, i420_to_argb, NULL) != 0)
            return 1;
        checked[r] = clock_ns() - start;
        start = clock_ns();
        plain_calls(y, u, v, out);
        plain[r] = clock_ns() - start;
        start = clock_ns();
        if (plv_check_run(wide, copy, NULL, NULL) != 0)
            return 1;
        many[r] = clock_ns() - start;
    }
    qsort(checked, (size_t)rounds, sizeof *checked, by_value);
    qsort(plain, (size_t)rounds, sizeof *plain, by_value);
    qsort(many, (size_t)rounds, sizeof *many, by_value);
    printf("%lld %lld %lld\n", checked[rounds / 2], plain[rounds / 2], many[rounds / 2]);
    plv_check_free(check);
    plv_check_free(wide);
    return 0;
}
