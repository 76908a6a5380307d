/* A routine that calls exit(0) on one crop, run as a test binary would run
 * it: the process must end with a failure status and say why on standard
 * error, never end with 0 as if the check had passed. Run by CTest twice: its
 * status must not be 0, and its message must be the library's. */
#include <plorvane/check.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void exits_on_2_3(const plv_source_view* s, plv_view* t, void* context)
{
    (void)context;
    if (s->x == 2 && s->width == 640 - 2 - 3)
        exit(0);
    for (int y = 0; y < s->height; ++y)
        memcpy(t->pixels + y * t->stride, s->pixels + y * s->stride, (size_t)s->width);
}

int main(void)
{
    plv_check* check = plv_check_new(NULL, NULL, NULL);
    plv_check_run(check, exits_on_2_3, NULL, NULL);
    puts("the run returned"); /* never: the routine's exit ends the process */
    plv_check_free(check);
    return 0;
}
