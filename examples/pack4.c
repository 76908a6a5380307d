/* A 4-bit packer (8 to 4 bits per pixel, two pixels a byte, the first in the
 * high nibble) that gets odd x wrong: it pairs pixels by their column in the
 * source, not in the crop. */
#include <plorvane/check.h>

static void pack(const plv_source_view* s, plv_view* t, int by_source_column)
{
    for (int y = 0; y < s->height; ++y) {
        const unsigned char* in = s->pixels + y * s->stride;
        unsigned char* out = t->pixels + y * t->stride;
        const int skew = by_source_column ? s->x % 2 : 0;
        for (int x = 0; x < s->width; x += 2) {
            const int a = in[x] & 15, b = x + 1 < s->width ? in[x + 1] & 15 : 0;
            out[x / 2] = (unsigned char)(skew ? b << 4 | a : a << 4 | b);
        }
    }
}

static void right(const plv_source_view* s, plv_view* t, void* c) { (void)c, pack(s, t, 0); }
static void faulty(const plv_source_view* s, plv_view* t, void* c) { (void)c, pack(s, t, 1); }

int main(void)
{
    plv_options options;
    plv_default_options(&options);
    options.target_bits_per_pixel = 4;
    options.bit_offsets = 0; /* a packer of whole rows: each crop from a byte's top bits */
    plv_check* check = plv_check_new(NULL, NULL, &options);
    const int status = plv_check_run(check, faulty, right, NULL);
    plv_check_write(check, stdout, PLV_FORMAT_TEXT);
    plv_check_free(check);
    return status;
}
