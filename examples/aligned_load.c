/* An SSE2 copy that loads each row's first 16 bytes with an aligned load
 * (movdqa, as _mm_load_si128 compiles where the compiler keeps it), on rows
 * that are not 16-byte aligned: the processor refuses it with a
 * general-protection fault, which the check turns into a finding of each
 * crop whose rows start off a 16-byte boundary, and goes on. */
#include <plorvane/check.h>
#include <string.h>

static void copy(const plv_source_view* s, plv_view* t, void* context)
{
    (void)context;
    for (int y = 0; y < s->height; ++y) {
        const unsigned char* in = s->pixels + y * s->stride;
#if defined(__x86_64__) || defined(__i386__)
        __asm__ volatile("movdqa (%0), %%xmm0" ::"r"(in) : "xmm0", "memory");
#endif
        memcpy(t->pixels + y * t->stride, in, (size_t)s->width);
    }
}

int main(void)
{
    plv_check* check = plv_check_new(NULL, NULL, NULL);
    const int status = plv_check_run(check, copy, NULL, NULL);
    plv_check_write(check, stdout, PLV_FORMAT_TEXT);
    plv_check_free(check);
    return status;
}
