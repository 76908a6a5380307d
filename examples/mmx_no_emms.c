/* A copy that moves 8 bytes at a time through an MMX register, in inline
 * assembly, and forgets emms at the end: its output is right, but it leaves
 * the x87 registers in use, and its caller's long double arithmetic comes
 * out as NaN. Every call is a finding. */
#include <plorvane/check.h>

static void copy_mmx(const plv_source_view* s, plv_view* t, void* context)
{
    (void)context;
    for (int y = 0; y < s->height; ++y) {
        const unsigned char* in = s->pixels + y * s->stride;
        unsigned char* out = t->pixels + y * t->stride;
        int x = 0;
        for (; x + 8 <= s->width; x += 8)
            __asm__ volatile("movq (%1), %%mm0\n\tmovq %%mm0, (%0)"
                             :
                             : "r"(out + x), "r"(in + x)
                             : "mm0", "memory");
        for (; x < s->width; ++x)
            out[x] = in[x];
    }
    /* the fault: no emms */
}

int main(void)
{
    plv_check* check = plv_check_new(NULL, NULL, NULL);
    const int status = plv_check_run(check, copy_mmx, NULL, NULL);
    plv_check_write(check, stdout, PLV_FORMAT_TEXT);
    plv_check_free(check);
    return status;
}
