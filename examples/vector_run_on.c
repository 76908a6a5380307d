/* An SSE2 copy that works in whole vectors to the end of each row: it reads
 * and writes up to 15 bytes past a row's last pixel, as the buffers it is
 * written for are padded to allow. The allowances stated, it passes in every
 * layout; unstated, every crop whose width is no multiple of 16 is found. */
#include <emmintrin.h>
#include <plorvane/check.h>

static void copy_vectors(const plv_source_view* s, plv_view* t, void* context)
{
    (void)context;
    for (int y = 0; y < s->height; ++y) {
        const unsigned char* in = s->pixels + y * s->stride;
        unsigned char* out = t->pixels + y * t->stride;
        for (int x = 0; x < s->width; x += 16)
            _mm_storeu_si128((__m128i*)(out + x), _mm_loadu_si128((const __m128i*)(in + x)));
    }
}

int main(void)
{
    plv_options options;
    plv_default_options(&options);
    options.layouts = PLV_LAYOUT_ALIGNED | PLV_LAYOUT_END | PLV_LAYOUT_TIGHT | PLV_LAYOUT_ODD |
                      PLV_LAYOUT_ROWS | PLV_LAYOUT_BOTTOM_UP;
    options.overwrite_multiple = 16; /* each row written on to a multiple of 16 pixels */
    options.overread_multiple = 16;  /* and read so */
    plv_check* check = plv_check_new(NULL, NULL, &options);
    const int status = plv_check_run(check, copy_vectors, NULL, NULL);
    plv_check_write(check, stdout, PLV_FORMAT_TEXT);
    plv_check_free(check);
    return status;
}
