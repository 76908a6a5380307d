/* A right copy checked from C through plorvane::plorvane: status 0. */
#include <plorvane/check.h>
#include <string.h>

static void copy(const plv_source_view* s, plv_view* t, void* context)
{
    (void)context;
    /* Source and target have strides of their own, so each row is copied separately, and only its
       width in bytes; whatever lies between the rows is left alone. */
    for (int y = 0; y < s->height; ++y)
        memcpy(t->pixels + y * t->stride, s->pixels + y * s->stride, (size_t)s->width);
}

int main(void)
{
    plv_check* check = plv_check_new(NULL, NULL, NULL);
    const int status = plv_check_run(check, copy, NULL, NULL);
    plv_check_write(check, stdout, PLV_FORMAT_TEXT);
    plv_check_free(check);
    return status;
}
