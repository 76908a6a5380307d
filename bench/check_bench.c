/* The in-process check's cost, for bench/run: the check of plorvane's 64
 * crops with a copy routine in both layouts, and the same copy and its
 * reference run once on each crop in plain buffers. Prints both medians, in
 * nanoseconds, over ROUNDS rounds taken in turn. Usage: check_bench [ROUNDS] */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bench_time.h"
#include "plorvane/check.h"

static void copy(const plv_source_view* s, plv_view* t, void* context)
{
    (void)context;
    for (int y = 0; y < s->height; ++y)
        memcpy(t->pixels + y * t->stride, s->pixels + y * s->stride, (size_t)s->width);
}

/* The copy and its reference once on each crop, in buffers of their own. */
static void plain_calls(unsigned char* in, unsigned char* out, unsigned char* ref)
{
    for (int k = 0; k <= 7; ++k)
        for (int m = 0; m <= 7; ++m) {
            const int w = 640 - m - k, h = 393;
            plv_source_view s = {0};
            plv_view t = {0}, r = {0};
            s.pixels = in + 5 * 640 + m;
            s.stride = 640;
            t.pixels = out;
            r.pixels = ref;
            t.stride = r.stride = w;
            s.width = t.width = r.width = w;
            s.height = t.height = r.height = h;
            s.x = t.x = r.x = m;
            s.y = t.y = r.y = 5;
            s.bits_per_pixel = t.bits_per_pixel = r.bits_per_pixel = 8;
            copy(&s, &t, NULL);
            copy(&s, &r, NULL);
        }
}

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? atoi(argv[1]) : 21;
    long long* checked = calloc((size_t)rounds, sizeof *checked);
    long long* plain = calloc((size_t)rounds, sizeof *plain);
    unsigned char *in = calloc(640 * 400, 1), *out = calloc(640 * 400, 1),
                  *ref = calloc(640 * 400, 1);
    plv_check* check = plv_check_new(NULL, NULL, NULL);
    if (!checked || !plain || !in || !out || !ref || !check)
        return 2;
    for (int i = 0; i < 640 * 400; ++i)
        in[i] = (unsigned char)(i * 7);
    for (int r = 0; r < rounds; ++r) {
        long long start = clock_ns();
        if (plv_check_run(check, copy, NULL, NULL) != 0)
            return 1;
        checked[r] = clock_ns() - start;
        start = clock_ns();
        plain_calls(in, out, ref);
        plain[r] = clock_ns() - start;
    }
    qsort(checked, (size_t)rounds, sizeof *checked, by_value);
    qsort(plain, (size_t)rounds, sizeof *plain, by_value);
    printf("%lld %lld\n", checked[rounds / 2], plain[rounds / 2]);
    plv_check_free(check);
    return 0;
}
