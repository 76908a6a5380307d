/* A 2:1 box filter that reads ahead to the row after its next pair: where
 * the crop's height is even, it reads one row past the source's last. */
#include <plorvane/check.h>

static unsigned char at(const plv_source_view* s, int x, int y)
{
    return s->pixels[y * s->stride + x];
}

static void box(const plv_source_view* s, plv_view* t)
{
    for (int y = 0; y < t->height; ++y)
        for (int x = 0; x < t->width; ++x)
            t->pixels[y * t->stride + x] =
                (unsigned char)((at(s, 2 * x, 2 * y) + at(s, 2 * x + 1, 2 * y) +
                                 at(s, 2 * x, 2 * y + 1) + at(s, 2 * x + 1, 2 * y + 1) + 2) /
                                4);
}

static void reference(const plv_source_view* s, plv_view* t, void* context)
{
    (void)context;
    box(s, t);
}

static void reads_ahead(const plv_source_view* s, plv_view* t, void* context)
{
    (void)context;
    box(s, t);
    for (int y = 0; y < t->height; ++y) {
        volatile unsigned char ahead = at(s, 0, 2 * y + 2); /* the fault: no check */
        (void)ahead;
    }
}

int main(void)
{
    plv_options options;
    plv_default_options(&options);
    options.scale_x_den = options.scale_y_den = 2; /* w / 2 x h / 2, rounded down */
    options.bottom_high = 3;                       /* heights odd and even */
    plv_check* check = plv_check_new(NULL, NULL, &options);
    const int status = plv_check_run(check, reads_ahead, reference, NULL);
    plv_check_write(check, stdout, PLV_FORMAT_TEXT);
    plv_check_free(check);
    return status;
}
