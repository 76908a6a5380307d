/* Every function plorvane/check.h declares, called through the shared
 * library as a C program links it: a missing export is a link error here. */
#include <plorvane/check.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Passes the check by reproducing the source. Rows are copied one by one because each view has its
   own stride, which need not equal the width. */
static void copy(const plv_source_view* s, plv_view* t, void* context)
{
    (void)context;
    for (int y = 0; y < s->height; ++y)
        memcpy(t->pixels + y * t->stride, s->pixels + y * s->stride, (size_t)s->width);
}

static void stops(const plv_source_view* s, plv_view* t, void* context)
{
    (void)s, (void)t, (void)context;
    plv_check_stop("stopped by the routine");
}

/* The do-while makes this a single statement. The first false condition returns 1 from the
   enclosing function, so it fits main but not a void routine. */
#define EXPECT(condition)                                                                          \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            fprintf(stderr, "every_function: not so: %s\n", #condition);                           \
            return 1;                                                                              \
        }                                                                                          \
    } while (0)

int main(void)
{
    EXPECT(strcmp(plv_version(), PLV_VERSION) == 0);
    plv_options options;
    plv_default_options(&options);
    /* The library fills in size; comparing it with sizeof here shows that library and program
       agree on the struct's size. */
    EXPECT(options.size == sizeof options);
    plv_check* check = plv_check_new(NULL, NULL, &options);
    EXPECT(check != NULL);
    EXPECT(plv_check_run(check, copy, NULL, NULL) == PLV_STATUS_PASS);
    EXPECT(strcmp(plv_check_error(check), "") == 0);
    EXPECT(plv_check_result(check)->totals.same == 64);
    char* text = plv_check_report(check, PLV_JSON);
    EXPECT(text && strstr(text, "\"same\":64"));
    /* The report text belongs to the caller and is released with free. */
    free(text);
    EXPECT(plv_check_write(check, stdout, PLV_TEXT) == 0);
    /* With no routine running the call must simply return, or the second run below would never be
       reached. */
    plv_check_stop("outside a run: nothing happens");
    EXPECT(plv_check_run(check, stops, NULL, NULL) == PLV_STATUS_TROUBLE);
    EXPECT(strcmp(plv_check_error(check), "stopped by the routine") == 0);
    plv_check_free(check);
    printf("libplorvane %s: every function called\n", plv_version());
    return 0;
}
