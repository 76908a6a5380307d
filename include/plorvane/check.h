/* Checks a routine that converts pictures on every horizontal alignment, in
 * memory: each crop of a picture (left offset m, right trim k) is laid out at
 * the address alignment it has in its source, and again ending at a page's
 * end, between inaccessible pages, with poisoned padding; the routine's
 * output is compared with a reference routine's, and every read or write
 * past a crop, every byte of padding changed and every pixel left unwritten
 * is found and named; a picture of planes (I420, NV12, YUY2...) is laid
 * out and compared plane by plane. The result is a plv_result
 * (plorvane/result.h), and its text, JSON Lines and JUnit XML are pmtcmp's.
 *
 * A routine runs in the calling thread, once per layout and crop, called
 * through a trampoline of the library's that holds it to the platform's
 * calling convention (x86-64: callee-saved registers, the stack pointer, the
 * direction flag, the x87 stack and control word, MXCSR, the vector
 * registers' upper halves): a break is a finding of that call, and the
 * caller's state is put back. A fault in a routine's call (a wild pointer,
 * an aligned access at an address that is not aligned, a trap, a breakpoint,
 * an instruction the processor lacks, a division by zero, a signal it raises
 * itself, abort() or a failed assert(), a stack overflow, the options' time
 * limit), a C++ exception out of it and plv_check_fail end that call and are
 * findings: the library returns to its own frame, jumping over the routine's
 * frames, whose cleanup is lost (C++ destructors, locks held, memory
 * allocated). exit() from a routine ends the process with a failure status
 * and a word on standard error, never as a pass. A fault in the reference,
 * in the caller's code or the library's goes to the handler that was there
 * before, and a signal another process sends keeps its meaning. Checks may
 * run in several threads at once, each on its own check; the handlers are
 * installed while a run lasts and the ones that were there before are put
 * back after it, the thread's signal mask after each call.
 *
 * Every function takes NULL for the check. */
#ifndef PLORVANE_CHECK_H
#define PLORVANE_CHECK_H

#include <stddef.h>
#include <stdio.h>

#include "plorvane/result.h"
#include "plorvane/version.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version, PLV_VERSION of the header it was built with. */
PLV_API const char* plv_version(void);

/* How a picture's pixels lie in memory (added in 1.6; plv_options'
 * source_format and target_format). A plane holds units of one size a row:
 * a sample, a pair of chroma samples or a group of two pixels. Subsampled
 * chroma covers (width + 1) / 2 columns and, in 4:2:0, (height + 1) / 2
 * rows: the last column and row of odd sizes have a chroma sample of their
 * own. The planes are given in the order listed. */
enum plv_picture_format {
    PLV_PICTURE_PACKED = 0, /* one plane of pixels of bits_per_pixel (the default) */
    PLV_PICTURE_I420 = 1,   /* planes Y, U, V of 8-bit samples; U and V 4:2:0 */
    PLV_PICTURE_YV12 = 2,   /* I420 with its chroma planes in the order V, U */
    PLV_PICTURE_I422 = 3,   /* Y, U, V; U and V at half the width, every row */
    PLV_PICTURE_I444 = 4,   /* Y, U, V, all at the full size */
    PLV_PICTURE_NV12 = 5,   /* Y, and UV: U V pairs (16 bits a unit), 4:2:0 */
    PLV_PICTURE_NV21 = 6,   /* Y, and VU: V U pairs, 4:2:0 */
    PLV_PICTURE_YUY2 = 7,   /* one plane of Y0 U Y1 V groups (32 bits a unit, two pixels) */
    PLV_PICTURE_UYVY = 8,   /* one plane of U Y0 V Y1 groups */
    PLV_PICTURE_P010 = 9,   /* NV12 of 16-bit samples (32-bit pairs), the value in the top
                               10 bits of each, little-endian */
    PLV_PICTURE_I010 = 10   /* I420 of 16-bit samples, the value in the low 10 bits */
};

/* The most planes a picture has, the planes arrays' length. */
#define PLV_MAX_PLANES 4

/* One plane of a crop in memory, to read (added in 1.6). */
typedef struct plv_source_plane {
    const unsigned char* pixels; /* its first unit */
    ptrdiff_t stride;            /* bytes from one row to the next; may be negative */
    int width, height;           /* in units: the chroma's rounded up where subsampled */
    int x, y;                    /* where it lies in the picture's plane, in units */
    int bits_per_unit;           /* a unit's bits: a sample (8, 16), a pair (16, 32), a group
                                    of two pixels (32); packed, bits_per_pixel (1 to 128) */
    int bits_per_sample;         /* 8 or 16 (P010, I010); a packed picture's bits_per_pixel */
    const char* name;            /* "Y", "U", "V", "UV", "VU", "YUY2", "UYVY"; "" where packed */
} plv_source_plane;

/* One plane of a crop in memory, to write: the same fields. */
typedef struct plv_plane {
    unsigned char* pixels;
    ptrdiff_t stride;
    int width, height;
    int x, y;
    int bits_per_unit;
    int bits_per_sample;
    const char* name;
} plv_plane;

/* A rectangle of pixels in memory, to read. */
typedef struct plv_source_view {
    const unsigned char* pixels; /* its first pixel */
    ptrdiff_t stride;            /* bytes from the start of one row to the next; may be
                                    negative (rows upwards in memory); in an int's range
                                    unless the options' wide_strides (1.6) allow more */
    int width, height;           /* in pixels */
    int x, y;                    /* where it lies in the source picture */
    int bits_per_pixel;          /* 1, 2, 4, 8, 16, 24, 32, 64 or 128 */
    /* Added in 1.2, set in the views given to a routine, never read from the
     * picture given to plv_check_new: */
    const unsigned char* palette; /* the picture's 768-byte palette (256 RGB triples), or NULL
                                     where it has none */
    /* Added in 1.3, set in the views given to a routine, never read from the
     * picture given to plv_check_new: */
    int bit_offset; /* pixels smaller than a byte: the first pixel's first bit in
                       the row's first byte, 0 to 7, counted in the packing order
                       (see plv_routine); else 0 */
    /* Added in 1.6, set in the views given to a routine; in the picture
     * given to plv_check_new read only where the options' source_format is
     * not PLV_PICTURE_PACKED: then its planes' pixels and strides, in the
     * format's order (their other fields are the format's and are not read). */
    int format;      /* enum plv_picture_format */
    int plane_count; /* 1 to PLV_MAX_PLANES */
    /* Every plane, the first at pixels and stride above; a packed picture's
     * one plane is the view itself. Of a format other than packed, the
     * view's width, height, x and y are the crop's in pixels and
     * bits_per_pixel the first plane's bytes a pixel times 8 (8 or 16). */
    plv_source_plane planes[PLV_MAX_PLANES];
} plv_source_view;

/* A rectangle of pixels in memory, to write: the same fields. */
typedef struct plv_view {
    unsigned char* pixels;
    ptrdiff_t stride;
    int width, height;
    int x, y;
    int bits_per_pixel;
    int bit_offset; /* added in 1.3: as the source view's */
    /* Added in 1.6: as the source view's. A target of its own size (see
     * scale_x_num) has its own width, height, x and y, and its planes are
     * cut from that rectangle. */
    int format;
    int plane_count;
    plv_plane planes[PLV_MAX_PLANES];
    /* Added in 1.6: the target's own 768-byte palette (the options'
     * target_palette), for a routine that maps indices to another palette;
     * NULL where none was given. */
    const unsigned char* palette;
} plv_view;

/* Pixels smaller than a byte are packed most significant bit first (the
 * option lsb_first: least significant bit first), a row's first pixel at bit
 * bit_offset of its first byte, counted from the top bit (from the lowest).
 * The bits of a row's bytes before its first pixel and after its last hold
 * poison in the source and are not compared in the target. The source's rows
 * are followed by poisoned padding; writing into it, or into the source's
 * pixels, is a finding (source changed). */
typedef void plv_routine(const plv_source_view* source, plv_view* target, void* context);

typedef struct plv_options {
    /* sizeof(plv_options) as the caller's header has it, set by
     * plv_default_options: the library reads only the fields it covers and
     * gives the rest their defaults, so a program built against an older
     * header keeps working with a later library. */
    size_t size;
    int left_low, left_high;   /* m; default 0-7 */
    int right_low, right_high; /* k; default 0-7 */
    int top, bottom;           /* rows dropped; default 5 and 2 */
    int target_bits_per_pixel; /* default 8; the target has the source's width and height,
                                  unless scaled or its axes swapped (scale_x_num) */
    int padding;               /* poisoned bytes after each row but the last, 0 to 1048576;
                                  default 64 (see layouts for the stride it gives) */
    /* Default 1: each buffer lies between inaccessible pages, so that a read
     * or a write past it faults at once. 0: each buffer has instead an
     * accessible, poisoned page on each side, checked after the call: a write
     * there is an overrun, a read is not seen. */
    int guard_pages;
    /* A bit each (enum plv_layout), each layout a run of its own:
     * PLV_LAYOUT_ALIGNED: a crop's first byte at (x * bits per pixel / 8)
     *   modulo 64, right after an inaccessible page when that is 0; the
     *   stride the row's bytes and the padding rounded up to a multiple of 64;
     * PLV_LAYOUT_END: the same stride, its last row's last byte the last byte
     *   before an inaccessible page;
     * PLV_LAYOUT_TIGHT (1.2): the stride the row's bytes, each row starting
     *   where the last ended, at every alignment; the last row's last byte
     *   the last byte before an inaccessible page;
     * PLV_LAYOUT_ODD (1.2): the stride the row's bytes and the padding, made
     *   odd (one byte more where it is even), so that each row lies at
     *   another alignment; the first byte as in PLV_LAYOUT_ALIGNED;
     * PLV_LAYOUT_ROWS (1.2): every row's last byte the last byte before an
     *   inaccessible page, so that a read or a write past any row's end
     *   faults, with the row; the stride the row's bytes rounded up to whole
     *   pages, and one page more (about four times the aligned layout's cost);
     * PLV_LAYOUT_BOTTOM_UP (1.2): the rows upwards in memory, as a bottom-up
     *   bitmap's: the view's pixels its first row, the highest, and its stride
     *   negative (the aligned layout's, in size); the first row's last byte
     *   the last byte before an inaccessible page.
     * Default PLV_LAYOUT_ALIGNED | PLV_LAYOUT_END; no other bit. */
    int layouts;
    const char* name; /* the set's name in reports; default "tst" */
    /* Added in 1.2: */
    /* Default 1: the target's first byte lies as its layout puts it, at the
     * source's alignment. 2 to 64: in the layouts placed by x (aligned, odd),
     * each crop is run once with its target's first byte at each address
     * alignment 0 to target_alignments - 1 (modulo 64), so that every pair of
     * source and target alignment occurs; a record whose result came from
     * one alignment, where another came to another, gives it (plv_detail). */
    int target_alignments;
    /* The default picture's bits per pixel, where plv_check_new is given
     * none (default 8); a picture given has its own. */
    int source_bits_per_pixel;
    /* Added in 1.3: */
    /* Default 0: pixels smaller than a byte packed most significant bit
     * first. 1: least significant bit first, a row's first pixel at the
     * lowest bits of its first byte; a picture given to plv_check_new is
     * packed so too. */
    int lsb_first;
    /* Default 1: in the layouts placed by x (aligned, odd) a crop of pixels
     * smaller than a byte starts at the bit its first pixel has in the
     * source, (x * bits per pixel) modulo 8, in both views' bit_offset, as a
     * routine meets pixels in a larger picture. 0: every crop at a byte's
     * first bit, as before 1.3 and for options from an earlier header, which
     * do not cover this field. The reference is always called at bit 0. */
    int bit_offsets;
    /* Added in 1.4: */
    /* The calling convention's classes checked after every call of the
     * routine (enum plv_convention, plorvane/result.h): default
     * PLV_CONVENTION_ALL, also for options from an earlier header; leave out
     * a class the routine changes by contract (PLV_CONVENTION_MXCSR for one
     * that sets the rounding mode for its caller, say). A class left out is
     * still put back after each call. Checked on x86-64 only; elsewhere the
     * routine is called plainly. */
    int convention;
    /* Milliseconds each call of the routine may take, 0 to 3600000: a call
     * that has not returned by then is ended (its frames given up, as after a
     * fault) and is a finding of its crop, "did not return within 2 s", and
     * the check goes on. Default 0: no limit. POSIX systems only: elsewhere
     * a limit is refused as bad options. */
    int time_limit;
    /* Added in 1.5: */
    /* The high ends of ranges of the rows dropped above and below, whose
     * low ends are top and bottom, as left_high and right_high are m's and
     * k's: each crop of m and k is cut at every first row t from top to
     * top_high and every bottom trim b from bottom to bottom_high, so that
     * the crops start at every residue of a block and have odd heights and
     * even. Default 0, and any value at or below its low end: that low end
     * alone, one row range, as before 1.5. Where either is a range the
     * crops are named PREFIX_m_k_t_b and the records carry t and b
     * (plv_detail); else PREFIX_m_k. */
    int top_high, bottom_high;
    /* Added in 1.6: */
    /* The source's and the target's formats (enum plv_picture_format):
     * default PLV_PICTURE_PACKED, pixels of source_bits_per_pixel (or the
     * picture's) and of target_bits_per_pixel. Where either is subsampled
     * across, crops start where a chroma sample starts: m counts chroma
     * columns, the crop's x is 2 * m; where either is 4:2:0, t counts chroma
     * rows too, its y is 2 * t. k and b still count pixels, so that widths
     * and heights are odd and even. Each plane lies in every layout as a
     * picture of its own: its own blocks, guard pages, poison and padding,
     * placed by its own x. */
    int source_format, target_format;
    /* The target's size as a function of the crop's, for a scaler, a
     * rotation or a transpose: its width the crop's times scale_x_num /
     * scale_x_den, its height the crop's times scale_y_num / scale_y_den
     * (each 1 to 16; 0 is 1), rounded down, or up where scale_round_up is 1,
     * as the routine's documentation states its rounding; with swap_axes 1,
     * the scaled width and height exchanged (a rotation by 90 or 270
     * degrees, a transpose). The target view's x and y are the crop's,
     * scaled (rounded down) and exchanged alike. Default 0: the crop's own
     * size. A target of another size than the crop needs a reference, which
     * makes it; it is laid out, guarded and compared as any target. */
    int scale_x_num, scale_x_den, scale_y_num, scale_y_den;
    int scale_round_up;
    int swap_axes;
    /* The target's palette, 768 bytes (256 RGB triples), or NULL: copied by
     * plv_check_new and given to the routine and the reference in the
     * target view's palette, as a remap to another palette needs it. */
    const unsigned char* target_palette;
    /* Features (enum plv_feature) taken as absent though the processor has
     * them, so that plv_check_run_variants leaves out the variants that
     * need them, as a test of the fallbacks does; default 0. */
    int features_left_out;
    /* What the routine requires of its buffers, as its documentation states
     * it (each 0 for nothing): every plane's stride a multiple of
     * stride_multiple bytes (1 to 4096); every row's first byte, of every
     * plane, at a multiple of row_alignment bytes (1 to 4096: 4 for 32-bit
     * pixels that must be 4-aligned); positive_stride 1, no negative stride.
     * A call of the routine whose buffers do not meet them is not made, and
     * the result's checked words say which layouts were left out, for how
     * many crops, and why; a crop whose every call was left out is missing,
     * never the same. The reference is called as ever. */
    int stride_multiple, row_alignment, positive_stride;
    /* Default 0: every stride a view gives fits an int (most routines take
     * one), and a check whose rows would lie further apart is refused as bad
     * options. 1: such strides are given (a ptrdiff_t), for a routine that
     * takes them. */
    int wide_strides;
    /* Added in 1.7: */
    /* What the routine may touch past a row's end by contract, as padded
     * buffers let SIMD code run on to a whole vector (each 0 for nothing):
     * it may write overwrite_bytes bytes past the end of each row of every
     * target plane, or, where overwrite_multiple is 2 or more, as far as the
     * row rounded up to a multiple of overwrite_multiple of the plane's
     * units (pixels, chroma samples) reaches, whichever is further; it may
     * read past each source row's end, the last row's included, as far as
     * overread_bytes and overread_multiple say alike. Within the allowance
     * nothing is a finding: those target bytes are neither compared nor
     * taken for an overrun, and the guard page that the end, tight, rows
     * and bottom-up layouts put after a row lies past the allowance, so
     * that a touch one byte beyond it faults; the tight layout's target
     * stride is the row's bytes and the write allowance. The bytes 0 to
     * 1048576, the multiples 0 to 4096; an allowance larger than the
     * padding, for any crop of the run, is refused as bad options. The
     * reference is held to the same allowances, and the result's checked
     * words state them. */
    int overwrite_bytes, overwrite_multiple;
    int overread_bytes, overread_multiple;
} plv_options;

/* Sets every field to its default, size included. NULL is allowed. */
PLV_API void plv_default_options(plv_options* options);

typedef struct plv_check plv_check;

/* picture: NULL for the default picture (640 x 400, at the options'
 * source_bits_per_pixel: at 8, pmtsample's; at every other depth a picture
 * in which every fault changes nearly every row it touches), else read here
 * and copied: its pixels must not be NULL, its width
 * and height at least 1, its stride at least a row's bytes in absolute
 * value. palette: 768 bytes or NULL, copied, and given to the routine in its
 * source view (the default picture's own where picture is NULL and palette
 * too). options: NULL for the defaults.
 * Returns NULL only when out of memory; bad options or a bad picture give a
 * check whose run is trouble with the reason, and nothing of the picture is
 * read. */
PLV_API plv_check* plv_check_new(const plv_source_view* picture, const unsigned char* palette,
                                 const plv_options* options);

/* What plv_check_run returns. */
enum plv_status {
    PLV_STATUS_PASS = 0,     /* every crop's output is the reference's, nothing outside it
                                touched, in every layout */
    PLV_STATUS_FINDINGS = 1, /* some crop differs, faulted, or touched memory outside it */
    PLV_STATUS_TROUBLE = 2   /* no verdict: plv_check_error says why */
};

/* Calls reference (NULL: a plain copy, when source and target have the same
 * bits per pixel) and routine on every crop, and returns an enum plv_status.
 * A run first drops the previous run's result. Trouble is bad options or a
 * bad picture, a NULL routine, a fault in the reference or a touch of its
 * guard pages, a routine that called plv_check_stop, out of memory, or a
 * run in this thread already under way (a check run from inside a routine):
 * the run stops there, with no result, though the routine may have been
 * called on the crops before. A run that a routine left by a jump of its own
 * (longjmp, siglongjmp) is found at the library's next call in that thread,
 * from any frame: the handlers and the alternate stack are put back, and
 * that check's error says where it was left; its next run works, and
 * plv_check_free frees it. */
PLV_API int plv_check_run(plv_check* check, plv_routine* routine, plv_routine* reference,
                          void* context);

/* The vector instruction sets a variant of a routine may need (added in
 * 1.6), a bit each: x86-64's, each where the processor has it and the
 * system saves its registers (AVX on: XGETBV). */
enum plv_feature {
    PLV_FEATURE_SSE2 = 1,
    PLV_FEATURE_SSSE3 = 2,
    PLV_FEATURE_SSE41 = 4,
    PLV_FEATURE_AVX = 8,
    PLV_FEATURE_AVX2 = 16,
    PLV_FEATURE_AVX512F = 32,
    PLV_FEATURE_AVX512BW = 64
};

/* The features this processor and system run, a bit each (added in 1.6);
 * 0 on other processors. */
PLV_API int plv_features(void);

/* One variant of a routine (added in 1.6): a C version, an SSE2 one, an
 * AVX2 one, chosen at run time by the library that has them. */
typedef struct plv_variant {
    const char* name;     /* its set's name in the reports, as the options' name is
                             plv_check_run's: not empty, each variant's its own */
    plv_routine* routine; /* not NULL */
    int features;         /* the enum plv_feature bits it needs; 0 for none */
} plv_variant;

/* Checks each of count variants (1 to 64) against the one reference, as
 * plv_check_run checks one routine, each variant its own set of the result,
 * named by the variant, and the reference called once a crop for them all.
 * A variant that needs a feature the processor lacks (plv_features, less the
 * options' features_left_out) is not run, and the result's checked words
 * say so ("left out: avx512 (needs AVX-512F, which this processor lacks)").
 * Returns as plv_check_run does: PLV_STATUS_PASS only where every variant
 * run passed; trouble where no variant can run, for a bad variant (a NULL
 * routine, an empty or repeated name, an unknown feature bit) or as
 * plv_check_run's. */
PLV_API int plv_check_run_variants(plv_check* check, const plv_variant* variants, int count,
                                   plv_routine* reference, void* context);

/* Called from inside a routine or reference while a run calls it: ends the
 * call and the run, which returns PLV_STATUS_TROUBLE with the reason (copied;
 * NULL for a reason of its own). The caller's frames up to the library's are
 * left as by longjmp. Outside a run, it does nothing. */
PLV_API void plv_check_stop(const char* reason);

/* Called from inside a routine while a run calls it (added in 1.4): ends
 * the call as a finding of its crop and layout, a fault of kind
 * PLV_FAULT_FAILED whose reason is "the routine failed: " and reason (copied;
 * NULL or "" for "no reason given"), and the run goes on with the next call:
 * the way for a routine to report an error of its own (a return value, a
 * check of its own). The caller's frames up to the library's are left as by
 * longjmp. From inside the reference it ends the run as trouble. Outside a
 * run, it does nothing. */
PLV_API void plv_check_fail(const char* reason);

/* The reason, after PLV_STATUS_TROUBLE; else "". NULL check: "no check". */
PLV_API const char* plv_check_error(const plv_check* check);

/* The last run's result, or NULL before one and after trouble; it lives
 * until the next run or plv_check_free. */
PLV_API const plv_result* plv_check_result(const plv_check* check);

/* A report's format. */
enum plv_format {
    PLV_FORMAT_TEXT = 0,  /* the text pmtcmp prints */
    PLV_FORMAT_JSON = 1,  /* JSON Lines: a record a line, then the sets and the totals */
    PLV_FORMAT_JUNIT = 2, /* JUnit XML: a testsuite a set, a testcase a crop */
    /* Added in 1.7, for plv_check_speed_report alone: */
    PLV_FORMAT_CSV = 3,  /* a header line, then a line a timing */
    PLV_FORMAT_HTML = 4, /* a page of its own: the summary and the table */
    /* The names before 1.5, the same values: */
    PLV_TEXT = PLV_FORMAT_TEXT,
    PLV_JSON = PLV_FORMAT_JSON,
    PLV_JUNIT = PLV_FORMAT_JUNIT
};

/* The last run's report in a format: its result, or after trouble a report of
 * the trouble (the text "trouble: REASON", a JSON record with "result":
 * "trouble" and the reason, a JUnit testsuite with an error), so that CI
 * shows why. plv_check_write writes it and flushes the stream: 0, or -1 on
 * an error of the stream, an unknown format, a NULL check or stream, or no
 * run yet. plv_check_report returns it as a string to free with plv_free,
 * or NULL. */
PLV_API int plv_check_write(const plv_check* check, FILE* out, int format);
PLV_API char* plv_check_report(const plv_check* check, int format);

/* Timing (added in 1.7): the routine and its reference timed side by side
 * on every crop of the options' ranges, in every layout they ask for, each
 * crop and layout a class of its own (its first byte's alignment, its
 * width), laid out as a run lays it out. Each side is called in samples of
 * many calls, the two sides' samples in turn; a sample is timed by the
 * processor's time-stamp counter where it has one and by the monotonic
 * clock, and each side's figure is the median of its samples, its spread
 * their interquartile range over the median (an outlier moves neither). A
 * timing is no check: time a routine plv_check_run has passed. */
typedef struct plv_time_options {
    size_t size;   /* sizeof(plv_time_options), set by plv_default_time_options */
    int samples;   /* samples of each side a crop and layout, 3 to 1001; default 15 */
    int sample_us; /* microseconds a sample lasts, about: as many calls as a first
                      call says fill it (at least one), 1 to 1000000; default 200.
                      A sample is one watched call: the options' time_limit holds
                      for it whole */
    /* 0 (the default): none. Else a factor, 1 or more: a variant whose time
     * over every crop and layout is more than budget times the reference's
     * is over its budget, and the timing returns PLV_STATUS_FINDINGS. */
    double budget;
} plv_time_options;

/* Sets every field to its default, size included. NULL is allowed. */
PLV_API void plv_default_time_options(plv_time_options* options);

/* One crop in one layout, of one variant. Times are a pixel's: a call's
 * median over the crop's pixels. */
typedef struct plv_timing {
    const char* variant; /* the variant's name (plv_check_time: the options' name) */
    const char* crop;    /* the crop's name: "tst_1_0" */
    int m, k, t, b;      /* its indices */
    int layout;          /* enum plv_layout */
    int width, height;   /* the crop's, in pixels */
    int source_first;    /* the source's first byte modulo 64, as laid out */
    int target_first;    /* the target's */
    int routine_calls;   /* calls a sample */
    int reference_calls;
    double routine_ns; /* nanoseconds a pixel, the median of the samples */
    double reference_ns;
    double routine_spread; /* the samples' interquartile range over their median */
    double reference_spread;
    double routine_ticks; /* time-stamp counter ticks a pixel; 0 without a counter */
    double reference_ticks;
    double speedup; /* reference_ns / routine_ns: above 1, the routine is faster */
} plv_timing;

/* A variant over every crop and layout timed. */
typedef struct plv_speed_variant {
    const char* name;
    double routine_ns; /* nanoseconds a pixel over every timing, pixels weighed alike */
    double reference_ns;
    double speedup; /* reference_ns / routine_ns */
    size_t slowest; /* the index in timings of its slowest timing (a pixel's time) */
    size_t fastest;
    /* "tst_1_0 (aligned layout) is 1.90 times slower than tst_0_0 (aligned
     * layout): rows starting at 1 modulo 64": what sets the slowest apart,
     * of its first byte's alignment (modulo 16, 32, 64), its width (not a
     * multiple of 2 to 64, or its own), its layout: the fact that holds of
     * the slow timings and of no fast one, most nearly; where none holds so
     * of 85 % of them, no reason; where no crop is 10 % slower than another,
     * "no crop stands out: ..." */
    const char* slowest_words;
    int over_budget; /* 1: over the options' budget */
} plv_speed_variant;

typedef struct plv_speed {
    size_t timing_count;
    const plv_timing* timings; /* a variant's together, each in the run's crop order */
    size_t variant_count;
    const plv_speed_variant* variants;
    const char* clock; /* what timed the samples: "the monotonic clock and the
                          time-stamp counter", or without one "the monotonic clock" */
    int samples, sample_us;
    double budget;        /* 0: none */
    const char* left_out; /* the variants left out and the calls the requirements
                             leave out, in words, or "" */
} plv_speed;

/* Times routine (or each variant: count 1 to 64, left out as
 * plv_check_run_variants leaves them out) and reference (NULL: a plain copy,
 * where plv_check_run would take one) as plv_time_options say (NULL: the
 * defaults). Returns PLV_STATUS_PASS, PLV_STATUS_FINDINGS where a variant is
 * over its budget, or PLV_STATUS_TROUBLE (plv_check_error says why): bad
 * options, a NULL routine, a call that faulted, threw, failed or stopped (a
 * timed call is watched as a checked one, not held to the calling
 * convention). The check's last result stays; the last timing is dropped. */
PLV_API int plv_check_time(plv_check* check, plv_routine* routine, plv_routine* reference,
                           void* context, const plv_time_options* options);
PLV_API int plv_check_time_variants(plv_check* check, const plv_variant* variants, int count,
                                    plv_routine* reference, void* context,
                                    const plv_time_options* options);

/* The last timing, or NULL before one and after trouble; it lives until the
 * next timing or plv_check_free. */
PLV_API const plv_speed* plv_check_speed(const plv_check* check);

/* The last timing's report, a string to free with plv_free, or NULL (no
 * timing, an unknown format): PLV_FORMAT_TEXT a table with the variants
 * side by side and the summary, PLV_FORMAT_JSON one object, PLV_FORMAT_CSV a
 * line a timing, PLV_FORMAT_HTML a page. */
PLV_API char* plv_check_speed_report(const plv_check* check, int format);

/* Frees what the library handed over to free (plv_check_report's string),
 * with the C library the library itself uses: on Windows a program and a
 * library may each have their own. NULL is allowed. Added in 1.5; free()
 * stays right where the program and the library share one C library, as on
 * Linux. */
PLV_API void plv_free(void* p);

PLV_API void plv_check_free(plv_check* check); /* NULL is allowed */

#ifdef __cplusplus
}
#endif

#endif
