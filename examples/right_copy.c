/* The right routine: each row's pixels copied, nothing else touched. */
#include <plorvane/check.h>
#include <string.h>

static void copy(const plv_source_view* s, plv_view* t, void* context)
{
    (void)context;
    /* Each side steps by its own stride, which may be negative; one block copy would also write
       the bytes between rows. */
    for (int y = 0; y < s->height; ++y)
        memcpy(t->pixels + y * t->stride, s->pixels + y * s->stride, (size_t)s->width);
}

int main(void)
{
    plv_check* check = plv_check_new(NULL, NULL, NULL);
    const int status = plv_check_run(check, copy, NULL, NULL);
    if (status != 0)
        plv_check_write(check, stdout, PLV_FORMAT_TEXT);
    else
        puts("every crop the same, nothing outside them touched");
    /* Comes after the report, which still needs the check; status is a plain int and outlives it. */
    plv_check_free(check);
    return status;
}
