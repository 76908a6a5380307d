/* A blitter with a fast path for a destination aligned like its source and
 * another, which loses each row's last pixel: by default the target follows
 * the source and the fault is never met; with the target at every alignment
 * of its own it is, and each record says the target's alignment. */
#include <plorvane/check.h>
#include <stdint.h>
#include <string.h>

static void blit(const plv_source_view* s, plv_view* t, void* context)
{
    (void)context;
    const int alike = ((uintptr_t)s->pixels ^ (uintptr_t)t->pixels) % 16 == 0;
    for (int y = 0; y < s->height; ++y)
        memcpy(t->pixels + y * t->stride, s->pixels + y * s->stride,
               (size_t)(alike ? s->width : s->width - 1)); /* the fault */
}

int main(void)
{
    plv_options options;
    plv_default_options(&options);
    options.target_alignments = 16;
    plv_check* check = plv_check_new(NULL, NULL, &options);
    const int status = plv_check_run(check, blit, NULL, NULL);
    plv_check_write(check, stdout, PLV_FORMAT_TEXT);
    plv_check_free(check);
    return status;
}
