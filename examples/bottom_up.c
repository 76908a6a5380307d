/* A copy for bottom-up bitmaps that takes the stride's size and walks
 * upwards from the first row, as if the rows went down in memory: right for
 * top-down buffers, and on a bottom-up one its second row lands above the
 * first, on the inaccessible page there. (It stops after two rows: past the
 * guard pages lies memory no example may write.) */
#include <plorvane/check.h>
#include <string.h>

static void copy(const plv_source_view* s, plv_view* t, void* context)
{
    (void)context;
    const ptrdiff_t pitch = t->stride < 0 ? -t->stride : t->stride; /* the fault */
    for (int y = 0; y < s->height && y < 2; ++y)
        memcpy(t->pixels + y * pitch, s->pixels + y * s->stride, (size_t)s->width);
}

int main(void)
{
    plv_options options;
    plv_default_options(&options);
    options.layouts = PLV_LAYOUT_BOTTOM_UP;
    plv_check* check = plv_check_new(NULL, NULL, &options);
    const int status = plv_check_run(check, copy, NULL, NULL);
    plv_check_write(check, stdout, PLV_FORMAT_TEXT);
    plv_check_free(check);
    return status;
}
