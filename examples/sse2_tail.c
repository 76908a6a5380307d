/* A copy whose SSE2 loop mishandles the tail: it copies 16 pixels at a time
 * and then the rest one at a time, but starts the rest one pixel late. */
#include <emmintrin.h>
#include <plorvane/check.h>

static void copy_sse2(const plv_source_view* s, plv_view* t, void* context)
{
    (void)context;
    for (int y = 0; y < s->height; ++y) {
        const unsigned char* in = s->pixels + y * s->stride;
        unsigned char* out = t->pixels + y * t->stride;
        int x = 0;
        for (; x + 16 <= s->width; x += 16)
            _mm_storeu_si128((__m128i*)(out + x), _mm_loadu_si128((const __m128i*)(in + x)));
        for (x += 1; x < s->width; ++x) /* the fault: the tail's first pixel is skipped */
            out[x] = in[x];
    }
}

int main(void)
{
    plv_check* check = plv_check_new(NULL, NULL, NULL);
    const int status = plv_check_run(check, copy_sse2, NULL, NULL);
    plv_check_write(check, stdout, PLV_FORMAT_TEXT);
    plv_check_free(check);
    return status;
}
