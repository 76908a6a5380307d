/* A 1-bit to 8-bit expander (each bit to 0 or 255) that ignores the bit
 * offset: it reads a row's pixels from the top bit of its first byte, as if
 * every row began at a byte. Whole pictures come out right; a crop of a
 * larger picture at an x that is not a multiple of 8 lies at another bit of
 * its first byte, and comes out shifted. */
#include <plorvane/check.h>

static void expand(const plv_source_view* s, plv_view* t, int offset)
{
    for (int y = 0; y < s->height; ++y) {
        const unsigned char* in = s->pixels + y * s->stride;
        unsigned char* out = t->pixels + y * t->stride;
        for (int x = 0; x < s->width; ++x) {
            const int at = offset + x;
            out[x] = (unsigned char)(in[at / 8] >> (7 - at % 8) & 1 ? 255 : 0);
        }
    }
}

static void right(const plv_source_view* s, plv_view* t, void* c)
{
    (void)c, expand(s, t, s->bit_offset);
}
static void faulty(const plv_source_view* s, plv_view* t, void* c) { (void)c, expand(s, t, 0); }

int main(void)
{
    plv_options options;
    plv_default_options(&options);
    options.source_bits_per_pixel = 1;
    plv_check* check = plv_check_new(NULL, NULL, &options);
    const int status = plv_check_run(check, faulty, right, NULL);
    plv_check_write(check, stdout, PLV_FORMAT_TEXT);
    plv_check_free(check);
    return status;
}
