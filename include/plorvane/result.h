/* The result of a check: what came of each expected picture, each set of crops
 * and the whole run, each computed once. pmtcmp prints its text, JSON Lines and
 * JUnit XML from this value alone, and so can a caller. Plain C: fixed-width
 * integers, strings as const char * (UTF-8 where the names are), arrays as a
 * pointer and a count. The one who made it frees it: a check's result
 * (plorvane/check.h) lives until the check's next run or plv_check_free. */
#ifndef PLORVANE_RESULT_H
#define PLORVANE_RESULT_H

#include <stddef.h>
#include <stdint.h>

/* The layouts of an in-process check (plorvane/check.h): a bit each. */
enum plv_layout {
    PLV_LAYOUT_ALIGNED = 1,
    PLV_LAYOUT_END = 2,
    PLV_LAYOUT_TIGHT = 4,     /* added in 1.2 */
    PLV_LAYOUT_ODD = 8,       /* added in 1.2 */
    PLV_LAYOUT_ROWS = 16,     /* added in 1.2 */
    PLV_LAYOUT_BOTTOM_UP = 32 /* added in 1.2 */
};
#define PLV_ALIGNED PLV_LAYOUT_ALIGNED /* the names of version 1.0, the same values */
#define PLV_END PLV_LAYOUT_END

/* How a routine touched memory it faulted on, where the processor says. */
enum plv_access { PLV_ACCESS_UNKNOWN = 0, PLV_ACCESS_READ = 1, PLV_ACCESS_WRITE = 2 };

/* What a fault of an in-process check was. A touch of a guard page is
 * stepped over (the page is opened, filled with poison, and the routine goes
 * on); every other kind ends the routine's call, and the check goes on with
 * the next crop. */
enum plv_fault_kind {
    PLV_FAULT_NONE = 0,
    PLV_FAULT_GUARD = 1,      /* a guard page beside the source or the target (fault_in_target) */
    PLV_FAULT_OUTSIDE = 2,    /* an address outside every buffer of the check (fault_address) */
    PLV_FAULT_NO_ADDRESS = 3, /* a general-protection fault, which gives no address: an aligned
                                 access at an address that is not aligned, or an address outside
                                 the address space */
    PLV_FAULT_MISALIGNED = 4, /* an access the processor refused as not aligned (fault_address) */
    PLV_FAULT_BUS = 5,        /* another bus error (fault_address) */
    PLV_FAULT_ILLEGAL = 6,    /* an instruction this processor does not have */
    PLV_FAULT_DIVIDE = 7,     /* an integer division by zero */
    PLV_FAULT_ARITHMETIC = 8, /* another arithmetic fault (an overflowing division) */
    PLV_FAULT_RAISED = 9,     /* the routine raised a signal itself (fault_signal) */
    PLV_FAULT_STACK = 10,     /* the routine overflowed its stack */
    /* Added in 1.4; plv_record.reason says each in words: */
    PLV_FAULT_CONVENTION = 11, /* the routine returned with the calling convention broken
                                  (plv_detail.convention says what) */
    PLV_FAULT_BREAKPOINT = 12, /* a breakpoint instruction (int3) */
    PLV_FAULT_TRAP = 13,       /* a trap instruction (ud2, __builtin_trap) */
    PLV_FAULT_FAILED = 14,     /* the routine called plv_check_fail (the reason its own) */
    PLV_FAULT_THREW = 15,      /* a C++ exception left the routine */
    PLV_FAULT_TIMEOUT = 16     /* the call did not return within the options' time_limit */
};

/* What a routine must leave as it found it, by the platform's calling
 * convention (x86-64: System V on Linux, the Windows x64 convention under
 * Windows), a bit each: checked after every call of the routine, each a
 * finding where broken, and put back before the check goes on. Added in 1.4. */
enum plv_convention {
    PLV_CONVENTION_REGISTERS = 1,        /* the callee-saved general registers: rbx, rbp,
                                            r12-r15, and on Windows rdi and rsi */
    PLV_CONVENTION_VECTOR_REGISTERS = 2, /* Windows: xmm6-xmm15 */
    PLV_CONVENTION_STACK_POINTER = 4,    /* where it was before the call */
    PLV_CONVENTION_DIRECTION_FLAG = 8,   /* clear */
    PLV_CONVENTION_X87_STACK = 16,       /* the x87 register stack empty: no MMX state left
                                            in use (emms), no value left on it */
    PLV_CONVENTION_X87_CONTROL = 32,     /* the x87 control word (precision, rounding) */
    PLV_CONVENTION_MXCSR = 64,           /* MXCSR's control bits (rounding, flush to zero,
                                            denormals are zero, exception masks) */
    PLV_CONVENTION_UPPER_VECTORS = 128,  /* the upper halves of the ymm and zmm registers not
                                            left in use (vzeroupper), where the processor has
                                            AVX */
    PLV_CONVENTION_ALL = 255
};

/* The library's interface, seen from its shared object. */
#ifndef PLV_API
#if defined(__GNUC__) && !defined(_WIN32)
#define PLV_API __attribute__((visibility("default")))
#else
#define PLV_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What came of one expected picture. */
enum plv_outcome {
    PLV_OUTCOME_SAME = 0,       /* compared, and nothing differs */
    PLV_OUTCOME_DIFFERS = 1,    /* compared, and something differs (see what) */
    PLV_OUTCOME_MISSING = 2,    /* nothing to compare it with */
    PLV_OUTCOME_UNREADABLE = 3, /* it, or what it was to be compared with, could not be read */
    /* In-process checks (plorvane/check.h) only: */
    PLV_OUTCOME_OVERRUN = 4,        /* poison outside the target's pixels changed */
    PLV_OUTCOME_FAULT = 5,          /* the routine faulted, or broke the calling convention
                                       (plv_record.fault_kind says how) */
    PLV_OUTCOME_SOURCE_CHANGED = 6, /* the routine wrote into its source */
    /* The names before 1.5, the same values: */
    PLV_SAME = PLV_OUTCOME_SAME,
    PLV_DIFFERS = PLV_OUTCOME_DIFFERS,
    PLV_MISSING = PLV_OUTCOME_MISSING,
    PLV_UNREADABLE = PLV_OUTCOME_UNREADABLE,
    PLV_OVERRUN = PLV_OUTCOME_OVERRUN,
    PLV_FAULT = PLV_OUTCOME_FAULT,
    PLV_SOURCE_CHANGED = PLV_OUTCOME_SOURCE_CHANGED
};

/* What differs in a pair that differs. */
enum plv_what {
    PLV_WHAT_NONE = 0,     /* nothing (a pair that is the same, or not compared) */
    PLV_WHAT_GEOMETRY = 1, /* size or origin: the pixels were not compared */
    PLV_WHAT_PIXELS = 2,   /* pixels, and maybe the palette too */
    PLV_WHAT_PALETTE = 3,  /* the palette only */
    PLV_WHAT_HEADER = 4    /* added in 1.4: the fixed fields of an actual PMT's header only
                              (bytes 12-63; plv_detail.header_bytes) */
};

/* The likely cause of a pair's differing pixels. The edge kinds go by where
 * the differences lie, the mechanisms by the values they predict. */
enum plv_cause_kind {
    PLV_CAUSE_RENUMBERED = 0,  /* indices renumbered one to one over the whole picture */
    PLV_CAUSE_SHIFT = 1,       /* actual column x holds expected column x + by */
    PLV_CAUSE_STRIDE = 2,      /* actual (x, y) holds expected pixel number y * pitch + x */
    PLV_CAUSE_ROWS = 3,        /* actual row y holds expected row y + by (or, with
                                  plv_detail.rows_reversed, row height - 1 - y) */
    PLV_CAUSE_TAIL = 4,        /* only the last columns differ */
    PLV_CAUSE_HEAD = 5,        /* only the first columns differ */
    PLV_CAUSE_BOTTOM = 6,      /* only the last rows differ */
    PLV_CAUSE_TOP = 7,         /* only the first rows differ */
    PLV_CAUSE_OTHER = 8,       /* no single kind accounts for every difference */
    PLV_CAUSE_NOT_WRITTEN = 9, /* in-process checks: the differing pixels still hold poison */
    PLV_CAUSE_KINDS = 10       /* how many kinds there are */
};

typedef struct plv_cause {
    int32_t kind;    /* enum plv_cause_kind */
    int32_t by;      /* shift: columns; rows: rows (see the kinds) */
    int32_t pitch;   /* stride: the pitch the rows were read with */
    int32_t columns; /* tail, head: how many columns the band has */
    int32_t rows;    /* bottom, top: how many rows the band has */
    int32_t moved;   /* renumbered: how many indices moved */
    /* Edge kinds: the differing pixels lie in in_count of the band's in_of
     * rows (tail, head) or columns (bottom, top); both 0 when in all of them. */
    int32_t in_count, in_of;
    int32_t value;        /* edge kinds: the one value every differing pixel holds, or -1 */
    int32_t predicted;    /* edge kinds: PLV_CAUSE_SHIFT or PLV_CAUSE_ROWS when that */
    int32_t predicted_by; /* mechanism, by predicted_by, predicts the band; else -1 and 0 */
    int32_t right_pitch;  /* stride, in-process: the pitch the source's rows lie at, in pixels
                             (its stride); 0 for files, whose rows lie at the width */
} plv_cause;

/* Where a mechanism (shift, stride, rows) holds when it holds in some rows
 * only, said as the simplest true description of those rows, each as it lies
 * in the source picture. */
enum plv_rows_kind {
    PLV_ROWS_ALL = 0,     /* over the whole compared area, or the cause is no mechanism */
    PLV_ROWS_RANGE = 1,   /* rows first_row to last_row, every one of them */
    PLV_ROWS_MODULUS = 2, /* the rows whose y % modulus == remainder, every one of them */
    PLV_ROWS_LIST = 3,    /* the rows in list, one to four */
    PLV_ROWS_SOME = 4     /* rows_count rows, of no simpler description */
};

/* What a record says beyond plv_record (added in 1.2; one per record, in
 * plv_result.details, which a later version may make longer: step through
 * them with PLV_DETAIL). First what its cause says beyond plv_cause: */
typedef struct plv_detail {
    int32_t rows_kind;           /* enum plv_rows_kind */
    int32_t rows_count, rows_of; /* not all: the rows it holds in, of the compared rows */
    int64_t first_row, last_row; /* range */
    int32_t modulus, remainder;  /* modulus: 2 to 64, and 0 to modulus - 1 */
    int32_t list_count;          /* list: how many rows list holds */
    int64_t list[4];             /* list: the rows, from the top */
    int64_t value; /* edge kinds: the one value every differing pixel holds, at the pixels'
                      width (plv_cause.value holds it too where it fits), or -1 */
    /* In-process, with the target at its own alignments (target_alignments,
     * plorvane/check.h): the target's alignment, its first row's address
     * modulo target_alignments, in the call the record's result came from,
     * where another alignment came to another result; else -1. */
    int32_t target_alignment;
    int32_t target_alignments;
    /* Added in 1.3: in-process, pixels smaller than a byte: the source's
     * first pixel's bit in its byte (the views' bit_offset, plorvane/check.h)
     * in the call the record's result came from, where a call with its crop
     * at bit 0 came to another result; else -1. */
    int32_t bit_offset;
    /* Added in 1.4: a fault of kind PLV_FAULT_CONVENTION: the plv_convention
     * bits the call broke, and the first of them's value on entry to the
     * call and on return (a register's, xmm its low 64 bits; the stack
     * pointer; MXCSR; the x87 control word or tag word; the direction flag or
     * the state in use as 0 or 1, XINUSE's bits for the vectors); else 0. */
    int32_t convention;
    uint64_t convention_entry, convention_return;
    /* Added in 1.4: a general-protection fault (no address): the width of
     * the aligned access that faulted, 16, 32 or 64 bytes, where the
     * instruction's bytes tell it (movdqa, vmovdqa on ymm, vmovdqa64 on
     * zmm...); else 0. plv_record.reason says which rows it does not fit. */
    int32_t access_width;
    /* Added in 1.4: a touch of guard pages. The rows layout: how many rows'
     * guard pages the call touched, the first and the last of those rows;
     * else 0, 0, 0. Where the call touched the guard pages of both buffers:
     * other_touch 1 and the one touched later, as the record's fault_* fields
     * give the first; else 0. touched_rows_cut: 1 where the call touched
     * more guard pages than one call may open (guarded_block's 1024), which
     * ended it there: touched_rows is then the least it touched. */
    int32_t touched_rows, touched_first_row, touched_last_row;
    int32_t other_touch, other_access, other_in_target;
    int64_t other_offset;
    int32_t other_row;
    int64_t other_row_offset;
    int32_t touched_rows_cut;
    /* Added in 1.4: an actual PMT file: how many bytes of its header's fixed
     * fields (bytes 12-63, whose values the format fixes) differ from the
     * expected PMT's, or from the format's values where the expected picture
     * is no PMT; the first one's offset in the file and its two values; else
     * 0. */
    int32_t header_bytes, header_first, header_expected, header_actual;
    /* Added in 1.5: in-process, with a range of first rows or bottom trims
     * (plorvane/check.h's top_high, bottom_high): the crop's rows dropped
     * above and below, t and b of its name PREFIX_m_k_t_b; else -1. */
    int32_t top_index, bottom_index;
    /* Added in 1.6: in-process, pictures of planes (plorvane/check.h's
     * formats): the plane each finding was made in, by the name the views
     * give it ("U", "UV"), "" where its picture is one plane or the finding
     * was not made; and, in-process, the size of the plane (of a picture of
     * one plane, the buffer) in its units, which the finding's columns, rows
     * and offsets count (its first_x, first_y, left, right, top, bottom,
     * fault_row, overrun rows), a target's its own where it is scaled or
     * turned; else 0. fault_plane is the plane of the record's fault_* touch
     * (fault_in_target tells the buffer), other_plane that of the other
     * touch. */
    const char *fault_plane, *other_plane, *overrun_plane, *changed_plane, *differs_plane;
    int32_t fault_plane_width, fault_plane_height;
    int32_t other_plane_width, other_plane_height;
    int32_t overrun_plane_width, overrun_plane_height;
    int32_t differs_plane_width, differs_plane_height;
    int32_t planes_differ; /* how many of the target's planes differ (the first is
                              differs_plane); 0 for one plane */
    /* What the differing plane holds: 1, exactly the reference's plane
     * differs_plane_holds ("V" where the U plane was written with V's
     * samples); 2, its own pairs with their samples the other way round
     * (differs_plane_holds "VU" for a UV plane); else 0 and "". */
    int32_t differs_holds_kind;
    const char* differs_plane_holds;
    /* 1: only the last column of a plane subsampled across differs, from
     * its first row to its last, and the crop's width is odd: a chroma width
     * of w / 2, not (w + 1) / 2. 2: only its last row, of a plane subsampled
     * down, from its first column to its last, at an odd height: a chroma
     * height of h / 2. Else 0. */
    int32_t chroma_rounding;
    /* Added in 1.6: 1 where the cause is PLV_CAUSE_ROWS with the rows in
     * reverse order, actual row y holding expected row height - 1 - y (the
     * picture upside down, as a bottom-up bitmap read top-down); else 0. */
    int32_t rows_reversed;
} plv_detail;

/* A rectangle of the source picture. */
typedef struct plv_area {
    int64_t x, y;
    int32_t width, height;
} plv_area;

/* One expected picture and what came of it. */
typedef struct plv_record {
    const char* expected; /* its path, as given */
    const char* actual;   /* the path it was compared with, or NULL when none */
    int32_t set;          /* the index of its set in plv_result.sets, or -1 */
    int32_t m, k;         /* in a set: the left offset and right trim its name carries */
    int32_t result;       /* enum plv_outcome */
    /* Unreadable: the file (or files) the trouble concerns, and why. A fault
     * of a kind added in 1.4 (a broken calling convention, a breakpoint, a
     * trap, a failure, an exception, a time limit) or a raised SIGABRT:
     * reason says what the routine did ("did not preserve rbx (0x...  on
     * entry, 0x1234 on return)", "threw std::runtime_error: bad crop"); else
     * "". */
    const char *trouble_name, *reason;
    int32_t what;            /* enum plv_what */
    const char* geometry;    /* geometry: how the rectangles differ; else "" */
    plv_area expected_area;  /* where each picture lies in the source */
    plv_area actual_area;    /* (when compared) */
    plv_area compared;       /* the rectangle compared */
    int32_t palette_entries; /* palette entries that differ */
    int32_t first_entry;     /* the first of them, with both colours */
    uint8_t expected_colour[3], actual_colour[3];
    int64_t pixels;                       /* pixels that differ */
    int64_t first_x, first_y;             /* the first of them, row by row, in the source */
    int64_t expected_value, actual_value; /* and its two values (of a pixel wider than
                                             32 bits, its first four bytes) */
    int64_t left, right, top, bottom;     /* the columns and rows they all lie in */
    int32_t has_cause;                    /* whether cause was looked for and is set */
    plv_cause cause;
    /* In-process checks only (0 for files): */
    int32_t layout;            /* enum plv_layout: where the worst finding was made */
    int32_t overrun_bytes;     /* overrun: the most bytes changed past a row's end */
    int32_t overrun_first_row; /* the rows whose padding changed: -1 is before the */
    int32_t overrun_last_row;  /* first row, height after the last */
    int32_t fault_access;      /* fault: enum plv_access */
    int32_t fault_in_target;   /* guard: 1 the target's pages, 0 the source's */
    int64_t fault_offset;      /* guard: the first inaccessible byte touched, as bytes past the
                                  buffer's last pixel byte (1 on), or before its first (-1 on);
                                  0 on the guard page after a row (the rows layout, 1.2) */
    /* Added in 1.1: */
    int32_t fault_kind;       /* fault: enum plv_fault_kind */
    int32_t fault_signal;     /* raised: the signal's number */
    uint64_t fault_address;   /* outside, misaligned, bus: the address touched; else 0 */
    int32_t fault_row;        /* guard: the crop's row the touch lies beside, counted from 0
                                 (height: one row past the last; -1: before the first) */
    int64_t fault_row_offset; /* guard: bytes past that row's end (1 on), before its start
                                 (-1 on), or 0 where the row itself is touched */
    int32_t source_modulo_16; /* no address: where the source's and the target's first */
    int32_t target_modulo_16; /* rows start, modulo 16 */
    int32_t findings;         /* in-process: bit (1 << outcome) for each finding made in any
                                 layout (fault, overrun, source changed, differs) */
    int32_t fault_layout;     /* the layout each finding was first made in, or 0 */
    int32_t overrun_layout, changed_layout, differs_layout;
    int32_t value_bits;    /* in-process: the target's bits per pixel (values wider than
                              8 bits are told in hexadecimal); 0 for files */
    int64_t poison_pixels; /* in-process: differing pixels holding the source's padding
                              poison, which the routine read past a row */
} plv_record;

typedef struct plv_counts {
    int32_t expected; /* expected pictures (crops): every outcome counted */
    int32_t compared; /* same + differ + overrun + fault + source_changed */
    int32_t same, differ, missing, unreadable;
    int32_t overrun, fault, source_changed; /* in-process checks only */
} plv_counts;

/* The rule behind a set's differing crops. */
enum plv_rule_kind {
    PLV_RULE_NONE = 0,  /* no crop differs: no rule */
    PLV_RULE_ALL = 1,   /* every compared crop differs */
    PLV_RULE_FOUND = 2, /* field % modulus == value (equal) or != value */
    PLV_RULE_NO_FIT = 3 /* some differ, and no rule of that form fits */
};

typedef struct plv_rule {
    int32_t kind;      /* enum plv_rule_kind */
    const char* field; /* found: "x", "end", "width", "m" or "k"; else "" */
    int32_t modulus;   /* 2, 4, ... 64 */
    int32_t equal;     /* 1: ==, 0: != */
    int32_t value;
    int32_t differ; /* how many compared crops differ */
} plv_rule;

/* A set of crops: the expected pictures named PREFIX_m_k.EXT. */
typedef struct plv_set {
    const char* prefix;
    const char* extension; /* ".pmt" or ".png"; "" for an in-process check */
    plv_counts counts;
    plv_rule rule;
    int32_t causes[PLV_CAUSE_KINDS]; /* how many pairs have each cause */
    const int32_t* records;          /* its records' indices, k outer, m inner */
    size_t record_count;
} plv_set;

/* A note on the input (a dropped transparency, a view that differs from its
 * crop): said once, with how many files it concerns. */
typedef struct plv_note {
    const char* name; /* the first file it concerns */
    const char* text;
    int32_t files;
} plv_note;

typedef struct plv_result {
    plv_record* records; /* in each set's order, the sets in order, then the rest by name */
    size_t record_count;
    plv_set* sets; /* by prefix, then extension */
    size_t set_count;
    plv_counts totals;
    int32_t left_out;             /* files of the expected folder that are not expected */
    const char* left_out_example; /* the first of them, or "" */
    plv_note* notes;
    size_t note_count;
    int32_t with_sets; /* 1: the outputs show each set (its table, rule and counts): a folder
                          comparison or an in-process check; 0: one pair */
    void* storage;     /* the engine's own; not for the caller */
    /* Added in 1.2: */
    const plv_detail* details; /* one per record, in the records' order, detail_size bytes */
    size_t detail_size;        /* apart: read record i's with PLV_DETAIL(result, i) */
    /* Added in 1.4: an in-process check's account of what it checked, in
     * words (the crops, the depths, the layouts, the target's alignments,
     * the calling convention), as its text's "checked:" line says it; NULL
     * for files. */
    const char* checked;
} plv_result;

/* Record i's detail, as long as this header knows it. */
#define PLV_DETAIL(result, i)                                                                      \
    ((const plv_detail*)(const void*)((const char*)(result)->details +                             \
                                      (size_t)(i) * (result)->detail_size))

#ifdef __cplusplus
}
#endif

#endif
