/* Times an SSE2 copy beside a plain C one on every crop, in the aligned and
 * rows layouts, and prints the table: nanoseconds a pixel, the spread, the
 * speed-up, and what makes the slowest crop slow. With a budget the status
 * would say whether the SSE2 copy is slower than it should be. */
#include <emmintrin.h>
#include <plorvane/check.h>
#include <stdio.h>
#include <string.h>

static void copy_c(const plv_source_view* s, plv_view* t, void* context)
{
    (void)context;
    for (int y = 0; y < s->height; ++y)
        memcpy(t->pixels + y * t->stride, s->pixels + y * s->stride, (size_t)s->width);
}

static void copy_sse2(const plv_source_view* s, plv_view* t, void* context)
{
    (void)context;
    for (int y = 0; y < s->height; ++y) {
        const unsigned char* in = s->pixels + y * s->stride;
        unsigned char* out = t->pixels + y * t->stride;
        int x = 0;
        for (; x + 16 <= s->width; x += 16)
            _mm_storeu_si128((__m128i*)(out + x), _mm_loadu_si128((const __m128i*)(in + x)));
        for (; x < s->width; ++x)
            out[x] = in[x];
    }
}

int main(void)
{
    plv_options options;
    plv_default_options(&options);
    options.layouts = PLV_LAYOUT_ALIGNED | PLV_LAYOUT_ROWS;
    plv_check* check = plv_check_new(NULL, NULL, &options);
    int status = plv_check_run(check, copy_sse2, copy_c, NULL); /* right first */
    if (status == PLV_STATUS_PASS)
        status = plv_check_time(check, copy_sse2, copy_c, NULL, NULL);
    char* table = plv_check_speed_report(check, PLV_FORMAT_TEXT);
    fputs(table ? table : plv_check_error(check), stdout);
    plv_free(table);
    plv_check_free(check);
    return status;
}
