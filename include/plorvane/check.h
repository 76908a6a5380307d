/* Checks a routine that converts pictures on every horizontal alignment, in
 * memory: each crop of a picture (left offset m, right trim k) is laid out at
 * the address alignment it has in its source, and again ending at a page's
 * end, between inaccessible pages, with poisoned padding; the routine's
 * output is compared with a reference routine's, and every read or write
 * past a crop, every byte of padding changed and every pixel left unwritten
 * is found and named. The result is a plv_result (plorvane/result.h), and
 * its text, JSON Lines and JUnit XML are pmtcmp's.
 *
 * A routine runs in the calling thread, once per layout and crop; one that
 * never returns is the caller's to stop. Not for use from two threads at
 * once: the fault handler is the process's. */
#ifndef PLORVANE_CHECK_H
#define PLORVANE_CHECK_H

#include <stddef.h>
#include <stdio.h>

#include "plorvane/result.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct plv_view {  /* a rectangle of pixels in memory */
    unsigned char* pixels; /* its first pixel */
    ptrdiff_t stride;      /* bytes from the start of one row to the next */
    int width, height;     /* in pixels */
    int x, y;              /* where it lies in the source picture */
    int bits_per_pixel;    /* 1, 2, 4, 8, 16, 24, 32, 64 or 128 */
} plv_view;

/* Pixels smaller than a byte are packed most significant bit first, a row's
 * first pixel at the top bit of its first byte. */
typedef void plv_routine(const plv_view* source, plv_view* target, void* context);

typedef struct plv_options {
    int left_low, left_high;   /* m; default 0-7 */
    int right_low, right_high; /* k; default 0-7 */
    int top, bottom;           /* rows dropped; default 5 and 2 */
    int target_bits_per_pixel; /* default 8; the target has the source's width and height */
    int padding;               /* poisoned bytes after each row but the last; default 64 */
    int guard_pages;           /* default 1: each buffer lies between inaccessible pages */
    /* PLV_ALIGNED: a crop's first byte at (x * bits per pixel / 8) modulo 64,
     *   right after an inaccessible page when that is 0;
     * PLV_END: its last row's last byte the last byte before an inaccessible
     *   page. Default both. */
    int layouts;
    const char* name; /* the set's name in reports; default "tst" */
} plv_options;

PLV_API void plv_default_options(plv_options* options);

typedef struct plv_check plv_check;

/* picture: NULL for pmtsample's default picture (640 x 400, 8 bits per
 * pixel); palette: 768 bytes or NULL. The picture is copied. Returns NULL
 * only when out of memory; bad options give a check whose run is trouble. */
PLV_API plv_check* plv_check_new(const plv_view* picture, const unsigned char* palette,
                                 const plv_options* options);

/* Calls reference (NULL: a plain copy, when source and target have the same
 * bits per pixel) and routine on every crop; 0: every crop's output is the
 * reference's and nothing outside it was touched; 1: some differ or touched
 * memory outside the crop; 2: trouble (bad options, a NULL routine, a fault
 * in the reference, out of memory), nothing called. */
PLV_API int plv_check_run(plv_check* check, plv_routine* routine, plv_routine* reference,
                          void* context);

PLV_API const char* plv_check_error(const plv_check* check); /* the reason, after 2; else "" */

/* The last run's result, or NULL before one; it lives until the next run or
 * plv_check_free. */
PLV_API const plv_result* plv_check_result(const plv_check* check);

enum { PLV_TEXT = 0, PLV_JSON = 1, PLV_JUNIT = 2 };
PLV_API int plv_check_write(const plv_check* check, FILE* out, int format); /* 0, or -1 on error */
PLV_API char* plv_check_report(const plv_check* check,
                               int format); /* the same as a string; free() it */

PLV_API void plv_check_free(plv_check* check);

#ifdef __cplusplus
}
#endif

#endif
