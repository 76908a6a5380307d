/* A copy that takes the stride for a multiple of 16, as it is in most
 * allocators' images: right in the default layouts, whose strides are
 * multiples of 64, and found in the tight and odd ones. */
#include <plorvane/check.h>
#include <string.h>

static void copy(const plv_source_view* s, plv_view* t, void* context)
{
    (void)context;
    const ptrdiff_t stride = t->stride & ~(ptrdiff_t)15; /* the fault */
    for (int y = 0; y < s->height; ++y)
        memcpy(t->pixels + y * stride, s->pixels + y * s->stride, (size_t)s->width);
}

int main(void)
{
    plv_options options;
    plv_default_options(&options);
    options.layouts = PLV_LAYOUT_TIGHT | PLV_LAYOUT_ODD;
    plv_check* check = plv_check_new(NULL, NULL, &options);
    const int status = plv_check_run(check, copy, NULL, NULL);
    plv_check_write(check, stdout, PLV_FORMAT_TEXT);
    plv_check_free(check);
    return status;
}
