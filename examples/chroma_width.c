/* An I420 copy that takes the chroma planes as w / 2 columns wide: the last
 * chroma column of every odd width is never written. */
#include <plorvane/check.h>
#include <string.h>

static void copy_rows(const plv_source_plane* s, const plv_plane* t, int units)
{
    for (int y = 0; y < t->height; ++y)
        memcpy(t->pixels + y * t->stride, s->pixels + y * s->stride, (size_t)units);
}

static void i420_copy(const plv_source_view* s, plv_view* t, void* context)
{
    (void)context;
    copy_rows(&s->planes[0], &t->planes[0], s->width);
    copy_rows(&s->planes[1], &t->planes[1], s->width / 2); /* the fault: (w + 1) / 2 */
    copy_rows(&s->planes[2], &t->planes[2], s->width / 2);
}

int main(void)
{
    plv_options options;
    plv_default_options(&options);
    options.source_format = options.target_format = PLV_PICTURE_I420;
    plv_check* check = plv_check_new(NULL, NULL, &options);
    const int status = plv_check_run(check, i420_copy, NULL, NULL);
    plv_check_write(check, stdout, PLV_FORMAT_TEXT);
    plv_check_free(check);
    return status;
}
