/* Every function plorvane/check.h declares, called through the shared
 * library as a C program links it: a missing export is a link error here. */
#include <plorvane/check.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void copy(const plv_source_view* s, plv_view* t, void* context)
{
    (void)context;
    /* Copies row by row because the two strides need not agree, and leaves the bytes between width
       and stride alone. */
    for (int y = 0; y < s->height; ++y)
        memcpy(t->pixels + y * t->stride, s->pixels + y * s->stride, (size_t)s->width);
}

static void stops(const plv_source_view* s, plv_view* t, void* context)
{
    (void)s, (void)t, (void)context;
    /* Ends the whole run as trouble, and this text becomes what plv_check_error returns. */
    plv_check_stop("stopped by the routine");
}

/* Ends its call on the crops of m == 2 as a finding of its own. */
static void fails_at_2(const plv_source_view* s, plv_view* t, void* context)
{
    /* Of the 64 crops 8 have x == 2, which main expects as 8 faults; the others are copied
       properly. */
    if (s->x == 2)
        plv_check_fail("m is 2");
    copy(s, t, context);
}

/* Returns 1 from the function it stands in, so it fits only functions returning int; a failure in
   reports thus becomes the exit status through main. The condition is evaluated once, in every
   build, so calls with effects may stand inside it. The do-while makes it a single statement. */
#define EXPECT(condition)                                                                          \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            fprintf(stderr, "every_function: not so: %s\n", #condition);                           \
            return 1;                                                                              \
        }                                                                                          \
    } while (0)

/* Writes the check's report in a format to FOLDER/NAME. */
static int write_to(const plv_check* check, const char* folder, const char* name, int format)
{
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    FILE* out = fopen(path, "w");
    if (!out)
        return -1;
    /* The result is held until after fclose, which runs either way: buffered output may fail only
       when it is flushed there, and that also counts as a failure, -1. */
    const int written = plv_check_write(check, out, format);
    return fclose(out) == 0 ? written : -1;
}

static void writes_past_the_end(const plv_source_view* s, plv_view* t, void* context)
{
    copy(s, t, context);
    /* One byte beyond the last row's width. With a height of 4, a stride of 32 and a width of 20,
       the row fills offsets 96 to 115 and this writes 116. The copy comes first, so the picture
       itself is right and the stray byte is the one fault. */
    t->pixels[(s->height - 1) * t->stride + s->width] = 0;
}

/* With a folder: a run with findings and a run of trouble, each in the three
 * formats, for a script to read back (check_reports_check.py). */
static int reports(const char* folder)
{
    /* One check serves all the runs below, and a report tells of the latest, so the files of a run
       must be written before the next run starts. */
    plv_check* check = plv_check_new(NULL, NULL, NULL);
    EXPECT(plv_check_run(check, writes_past_the_end, NULL, NULL) == PLV_STATUS_FINDINGS);
    EXPECT(write_to(check, folder, "findings.txt", PLV_FORMAT_TEXT) == 0);
    EXPECT(write_to(check, folder, "findings.json", PLV_FORMAT_JSON) == 0);
    EXPECT(write_to(check, folder, "findings.xml", PLV_FORMAT_JUNIT) == 0);
    EXPECT(plv_check_run(check, copy, NULL, NULL) == PLV_STATUS_PASS);
    /* A timing, briefly, in its four formats. */
    plv_time_options timing;
    plv_default_time_options(&timing);
    /* Three samples instead of the default 15 that main checks, to keep the timing short. */
    timing.samples = 3;
    timing.sample_us = 10;
    EXPECT(plv_check_time(check, copy, NULL, NULL, &timing) == PLV_STATUS_PASS);
    const char* speed_names[] = {"speed.txt", "speed.json", "speed.csv", "speed.html"};
    /* Paired with speed_names by index: both arrays and the loop bound of 4 must change together. */
    const int speed_formats[] = {PLV_FORMAT_TEXT, PLV_FORMAT_JSON, PLV_FORMAT_CSV, PLV_FORMAT_HTML};
    for (int i = 0; i < 4; ++i) {
        char path[4096];
        snprintf(path, sizeof path, "%s/%s", folder, speed_names[i]);
        FILE* out = fopen(path, "w");
        char* text = plv_check_speed_report(check, speed_formats[i]);
        /* The order matters: fputs is reached only with an open file and a text, and fclose comes
           last so that a failed flush is caught too. */
        EXPECT(out && text && fputs(text, out) >= 0 && fclose(out) == 0);
        plv_free(text);
    }
    /* A run that ended in trouble must still be reportable: each write below has to return 0. */
    EXPECT(plv_check_run(check, stops, NULL, NULL) == PLV_STATUS_TROUBLE);
    EXPECT(write_to(check, folder, "trouble.txt", PLV_FORMAT_TEXT) == 0);
    EXPECT(write_to(check, folder, "trouble.json", PLV_FORMAT_JSON) == 0);
    EXPECT(write_to(check, folder, "trouble.xml", PLV_FORMAT_JUNIT) == 0);
    plv_check_free(check);
    return 0;
}

int main(int argc, char** argv)
{
    /* With a folder given, only the reports are written and the checks below do not run. */
    if (argc > 1)
        return reports(argv[1]);
    /* The function answers for the library loaded, the macro for the header compiled against; a
       mix of two versions fails here. */
    EXPECT(strcmp(plv_version(), PLV_VERSION) == 0);
    plv_options options;
    plv_default_options(&options);
    EXPECT(options.size == sizeof options);
    plv_check* check = plv_check_new(NULL, NULL, &options);
    EXPECT(check != NULL);
    EXPECT(plv_check_run(check, copy, NULL, NULL) == PLV_STATUS_PASS);
    EXPECT(strcmp(plv_check_error(check), "") == 0);
    EXPECT(plv_check_result(check)->totals.same == 64);
    char* text = plv_check_report(check, PLV_FORMAT_JSON);
    EXPECT(text && strstr(text, "\"same\":64"));
    /* Texts made by the library go back through plv_free, which has to accept NULL as well. */
    plv_free(text);
    plv_free(NULL);
    /* The names before 1.5 stand for the same values. */
    EXPECT(PLV_SAME == PLV_OUTCOME_SAME && PLV_FAULT == PLV_OUTCOME_FAULT &&
           PLV_SOURCE_CHANGED == PLV_OUTCOME_SOURCE_CHANGED && PLV_TEXT == PLV_FORMAT_TEXT &&
           PLV_JSON == PLV_FORMAT_JSON && PLV_JUNIT == PLV_FORMAT_JUNIT);
    EXPECT(plv_check_write(check, stdout, PLV_FORMAT_TEXT) == 0);
    /* Called between runs, this must leave no trace: the next run's error has to be the routine's
       own text, not this one. */
    plv_check_stop("outside a run: nothing happens");
    EXPECT(plv_check_run(check, stops, NULL, NULL) == PLV_STATUS_TROUBLE);
    EXPECT(strcmp(plv_check_error(check), "stopped by the routine") == 0);
    plv_check_fail("outside a run: nothing happens");
    EXPECT(plv_check_run(check, fails_at_2, NULL, NULL) == PLV_STATUS_FINDINGS);
    EXPECT(plv_check_result(check)->totals.fault == 8);
    /* Variants: a C one and one that needs every feature, left out where
     * one is missing; each its own set. */
    const int all = PLV_FEATURE_SSE2 | PLV_FEATURE_SSSE3 | PLV_FEATURE_SSE41 | PLV_FEATURE_AVX |
                    PLV_FEATURE_AVX2 | PLV_FEATURE_AVX512F | PLV_FEATURE_AVX512BW;
    const plv_variant variants[] = {{"c", copy, 0}, {"every", copy, all}};
    EXPECT(plv_check_run_variants(check, variants, 2, NULL, NULL) == PLV_STATUS_PASS);
    /* Requires the whole mask, not just some of its bits: a processor with AVX2 but no AVX-512F
       gives a nonzero result that differs from all, so only the C variant has a set. */
    EXPECT(plv_check_result(check)->set_count == ((plv_features() & all) == all ? 2u : 1u));
    /* Timed: briefly, one routine and the variants. */
    plv_time_options timing;
    plv_default_time_options(&timing);
    /* The defaults are checked before samples is overwritten below. */
    EXPECT(timing.size == sizeof timing && timing.samples == 15);
    timing.samples = 3;
    timing.sample_us = 10;
    EXPECT(plv_check_time(check, copy, NULL, NULL, &timing) == PLV_STATUS_PASS);
    /* 128 timings are two for each of the 64 crops. */
    EXPECT(plv_check_speed(check) && plv_check_speed(check)->timing_count == 128);
    EXPECT(plv_check_time_variants(check, variants, 2, NULL, NULL, &timing) == PLV_STATUS_PASS);
    char* speed = plv_check_speed_report(check, PLV_FORMAT_CSV);
    /* Compares the first 13 characters, the names of the first two columns with their commas, so
       later columns may change. */
    EXPECT(speed && strncmp(speed, "variant,crop,", 13) == 0);
    plv_free(speed);
    plv_check_free(check);
    printf("libplorvane %s: every function called\n", plv_version());
    return 0;
}
