/* A copy that reads 16 bytes at a time, up to 15 past each row's end: its
 * pixels are right, and a page's end after the last row makes it fault. */
#include <plorvane/check.h>
#include <string.h>

static void copy16(const plv_source_view* s, plv_view* t, void* context)
{
    (void)context;
    for (int y = 0; y < s->height; ++y) {
        const unsigned char* in = s->pixels + y * s->stride;
        unsigned char* out = t->pixels + y * t->stride;
        for (int x = 0; x < s->width; x += 16) {
            unsigned char block[16];
            memcpy(block, in + x, 16); /* the fault: past the row when fewer remain */
            memcpy(out + x, block, (size_t)(s->width - x < 16 ? s->width - x : 16));
        }
    }
}

int main(void)
{
    plv_check* check = plv_check_new(NULL, NULL, NULL);
    const int status = plv_check_run(check, copy16, NULL, NULL);
    plv_check_write(check, stdout, PLV_FORMAT_TEXT);
    plv_check_free(check);
    return status;
}
