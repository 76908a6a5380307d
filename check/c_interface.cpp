// The C interface (plorvane/check.h): each entry first recovers a run this
// thread left by a jump, checks its arguments, and hands the work to the
// check's units; the default picture is made here, as plv_check_new copies
// a picture.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "check_types.h"
#include "default_picture.h"
#include "diagnosis/result_builder.h"
#include "layout_geometry.h"
#include "plane_formats.h"
#include "reports/reports.h"
#include "run.h"
#include "sample/sample_picture.h"
#include "system/cpu_features.h"
#include "timing.h"
#include "validation.h"

extern "C" {

const char* plv_version(void) { return PLV_VERSION; }

void plv_default_options(plv_options* o)
{
    if (!o)
        return;
    *o = plv_options{};
    // Set after the reset above, which would have cleared it; fields not named below stay zero or
    // null.
    o->size = sizeof *o;
    // Left offsets 0 to 7 and right trims 0 to 7 make 8 x 8 = 64 crops. With 5 rows left out above
    // and 2 below, a 400-row picture gives crops of 393 rows.
    o->left_low = 0;
    o->left_high = 7;
    o->right_low = 0;
    o->right_high = 7;
    o->top = 5;
    o->bottom = 2;
    o->target_bits_per_pixel = 8;
    o->padding = 64;
    o->guard_pages = 1;
    o->layouts = PLV_LAYOUT_ALIGNED | PLV_LAYOUT_END;
    o->name = "tst";
    o->target_alignments = 1;
    o->source_bits_per_pixel = 8;
    o->lsb_first = 0;
    o->bit_offsets = 1;
    o->convention = PLV_CONVENTION_ALL;
}

// Null comes back only when memory runs out. Bad arguments still give a check, with the first
// reason found kept in its problem field, and the caller must free that one too. The picture, the
// name and the palettes are copied, so the caller's own may go once this returns. A palette, where
// given, must hold 768 bytes.
plv_check* plv_check_new(const plv_source_view* given, const unsigned char* palette,
                         const plv_options* options)
{
    recover_abandoned();
    auto* c = new (std::nothrow) plv_check;
    if (!c)
        return nullptr;
    try {
        c->problem = take_options(options, c->options).reason;
        c->name = c->options.name ? c->options.name : "";
        // Points the options at the check's own copy of the name, so c->name must not change while
        // the options are in use.
        c->options.name = c->name.c_str();
        const plv_options& o = c->options;
        // Worked out before format_of is called, so that a format number outside the known ones
        // never reaches it.
        const bool formats_known = valid_format(o.source_format) && valid_format(o.target_format);
        if (given) {
            c->width = given->width;
            c->height = given->height;
            c->bits = given->bits_per_pixel;
        } else {
            c->width = 640;
            c->height = 400;
            c->bits = o.source_bits_per_pixel;
        }
        if (formats_known) {
            c->source_format = format_of(o.source_format, c->bits);
            c->target_format = format_of(o.target_format, o.target_bits_per_pixel);
            // For a format with planes the caller's bits per pixel do not count: the first plane's
            // take their place.
            if (o.source_format != PLV_PICTURE_PACKED)
                c->bits = first_plane_bits(c->source_format);
        }
        if (c->problem.empty() && !formats_known)
            c->problem = "source_format and target_format must be PLV_PICTURE_* formats";
        if (c->problem.empty() && given)
            c->problem = check_picture(*given, c->source_format).reason;
        // This comes last because check_options also reads the check itself, whose size, bits and
        // formats are filled in above.
        if (c->problem.empty())
            c->problem = check_options(c->options, *c).reason;
        if (!c->problem.empty())
            return c;
        for (int i = 0; i < c->source_format.planes; ++i) {
            stored_plane& p = c->planes[i];
            // Cropping to the whole picture gives the plane's own size: for I420 at 640 x 400, a
            // chroma plane is 320 x 200 at 8 bits, so 320 bytes a row and 64,000 in all.
            const crop whole = plane_crop(c->source_format.plane[i], {0, 0, c->width, c->height});
            p.width = whole.w;
            p.height = whole.h;
            p.bits = c->source_format.plane[i].unit_bits;
            p.row_bytes = bytes_of(p.width, p.bits);
            const std::size_t bytes = p.row_bytes * std::size_t(p.height);
            try {
                p.pixels.assign(bytes, 0);
            } catch (const std::bad_alloc&) {
                // Caught here rather than below so that the caller gets a check that says how much
                // was asked for. If building these words runs out of memory as well, the outer
                // handler deletes the check.
                c->problem =
                    "out of memory for the picture's copy (" + std::to_string(bytes) + " bytes)";
                return c;
            }
            if (!given) {
                make_default_plane(*c, i);
                continue;
            }
            // A packed picture is its own plane; a format's planes are given.
            const bool packed = o.source_format == PLV_PICTURE_PACKED;
            const unsigned char* from = packed ? given->pixels : given->planes[i].pixels;
            const std::ptrdiff_t stride = packed ? given->stride : given->planes[i].stride;
            // Copied row by row because the stored rows lie back to back while the caller's may
            // have padding between them. The offset is signed, so a negative stride walks upwards
            // through memory.
            for (int y = 0; y < p.height; ++y)
                std::memcpy(p.pixels.data() + std::size_t(y) * p.row_bytes,
                            from + std::ptrdiff_t(y) * stride, p.row_bytes);
        }
        // The target's palette as the options give it, theirs no longer read.
        if (o.target_palette)
            c->target_palette.assign(o.target_palette, o.target_palette + 768);
        c->options.target_palette = nullptr;
        // The caller's palette, else the default picture's own (of indices:
        // up to 8 bits a pixel).
        if (palette)
            c->palette.assign(palette, palette + 768);
        else if (!given && o.source_format == PLV_PICTURE_PACKED && c->bits <= 8)
            for (int i = 0; i < 768; ++i)
                c->palette.push_back(sample_palette_byte(i));
    } catch (const std::bad_alloc&) {
        delete c;
        return nullptr;
    }
    return c;
}

// The text belongs to the check, and the next run clears or replaces it, so a caller who wants to
// keep it must copy it first.
const char* plv_check_error(const plv_check* c)
{
    recover_abandoned();
    return c ? c->error.c_str() : "no check";
}

// The result stays the check's: the next check run frees it, while a timing leaves it alone. It is
// null before the first run and after a run refused before it began.
const plv_result* plv_check_result(const plv_check* c)
{
    recover_abandoned();
    return c ? c->result : nullptr;
}

void plv_check_free(plv_check* c)
{
    recover_abandoned();
    if (!c)
        return;
    // The run further up the stack still uses the check, so deleting it here would leave that run
    // with freed memory; run_routines sees the mark and deletes it.
    if (running == c) {
        c->free_after_run = true;  // freed from inside its own run: at the run's end
        return;
    }
    free_run_buffers(*c);
    free_result(c->result);
    delete c;
}

// Does nothing when no run is under way in this thread. The reason is copied into a fixed buffer,
// cut to fit, so the caller's string need not outlive the call.
void plv_check_stop(const char* reason)
{
    recover_abandoned();
    if (!running)
        return;
    const char* why = reason && *reason ? reason : "the routine stopped the run";
    std::snprintf(stop_reason, sizeof stop_reason, "%s", why);
    stopped = true;
    stop_call(call_stopped);
}

// Unlike plv_check_stop, this leaves the stopped flag unset: it marks the one call as failed and
// not the run as stopped.
void plv_check_fail(const char* reason)
{
    recover_abandoned();
    if (!running)
        return;
    const char* why = reason && *reason ? reason : "no reason given";
    std::snprintf(fail_reason, sizeof fail_reason, "%s", why);
    stop_call(call_failed);
}

}  // extern "C"

namespace {

// Runs the check of c's routines (c->routines), left_out the words of the
// variants not run, or with time options times them: the watching around
// it, the status made of the result or the timing.
int run_routines(plv_check* c, plv_routine* reference, void* context, const std::string& left_out,
                 const plv_time_options* timing = nullptr)
{
    // Set before any routine is called, so that a routine calling back into this interface is
    // recognised as being inside this run.
    running = c;
    stopped = false;
    failure trouble;
    try {
        // Running out of memory becomes a reason like any other, so the clean-up below still takes
        // place.
        trouble = timing ? time_crops(*c, reference, context, *timing, left_out)
                         : run_crops(*c, reference, context, left_out);
    } catch (const std::bad_alloc&) {
        trouble = "out of memory";
    }
    running = nullptr;
    stopped = false;
    end_watching();
    free_run_buffers(*c);
    auto over_budget = [&] {
        for (const plv_speed_variant& v : c->speed.variants)
            if (v.over_budget)
                return true;
        return false;
    };
    // A timing that broke off keeps no partial figures, so plv_check_speed gives null after it.
    if (trouble && timing)
        c->speed = {};
    // A pass is every crop the same: one missing (its every call left out)
    // is not.
    const int status = trouble  ? PLV_STATUS_TROUBLE
                       : timing ? (over_budget() ? PLV_STATUS_FINDINGS : PLV_STATUS_PASS)
                       : c->result->totals.expected == c->result->totals.same ? PLV_STATUS_PASS
                                                                              : PLV_STATUS_FINDINGS;
    c->error = trouble.reason;
    // A free asked for during the run is done now. The run's buffers are already gone, and the
    // status was worked out beforehand because c may not be read after this.
    if (c->free_after_run) {
        free_result(c->result);
        delete c;
    }
    return status;
}

// What every run does first: the last run's result dropped (a timing's:
// the last timing), and no run under way in this thread; false where the
// run may not go on.
bool begin_run(plv_check* c, bool timing = false)
{
    recover_abandoned();
    watch_exits(exit_in_routine);
    // Tested before anything is cleared: a routine that starts its own check again would otherwise
    // free the result the outer run is still filling.
    if (!c || c == running)
        return false;  // no check, or its own run from inside a routine: left as it is
    if (timing) {
        c->speed = {};
    } else {
        free_result(c->result);
        c->result = nullptr;
        // Lets plv_check_report describe a run that was refused and so left no result. A timing
        // does not set it.
        c->ran = true;
    }
    c->error.clear();
    if (running) {
        c->error = "a check is already running in this thread (a check run from inside a routine)";
        return false;
    }
    // The last step, so no refusal above has watching to end. After true, the caller must go on to
    // run_routines or refused, which both end it.
    if (!begin_watching()) {
        c->error = "out of memory";
        return false;
    }
    return true;
}

// text as a string the caller frees with plv_free, or NULL.
char* handed_over(const std::string& text)
{
    // Allocated with malloc because plv_free releases it with free; the extra byte is for the
    // terminating zero.
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out)
        std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// A run refused before it began: its reason the check's error.
int refused(plv_check* c, const failure& bad)
{
    end_watching();
    c->error = bad.reason;
    return PLV_STATUS_TROUBLE;
}

// The variants' names and features refused, or the words of those run and
// those left out ("; for each of 2 variants: c, sse2; left out: avx512
// (needs AVX-512F, which this processor lacks)"), the ones to run into
// c->routines.
failure take_variants(plv_check& c, const plv_variant* variants, int count, std::string& left_out)
{
    if (!variants || count < 1 || count > 64)
        return "plv_check_run_variants takes 1 to 64 variants";
    // Features the options leave out count as absent, so a caller can hold back variants that the
    // processor could run.
    const int here = processor_features() & ~c.options.features_left_out;
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        const plv_variant& v = variants[i];
        const std::string name = v.name ? v.name : "";
        if (name.empty())
            return "variant " + std::to_string(i) + " has no name to name its set by";
        // Compares with the routines accepted so far, so the list must be empty on entry: a name
        // from an earlier run would count as a duplicate. Both callers clear it first.
        for (const named_routine& r : c.routines)
            if (r.name == name)
                return "two variants are named " + name;
        if (!v.routine)
            return "no routine for the variant " + name;
        if (v.features & ~feature_all)
            return "the variant " + name + " needs features that are no PLV_FEATURE_* bits";
        // A variant short of a feature is left out and not refused. One that needs AVX2 and
        // AVX-512F where only AVX2 is present has just the AVX-512F bit in missing, and only that
        // is named.
        if (const int missing = v.features & ~here) {
            std::string needs;
            for (int bit = 1; bit <= feature_all; bit <<= 1)
                if (missing & bit)
                    needs += std::string(needs.empty() ? "" : ", ") + feature_name(bit);
            // One bit the processor itself lacks is enough to give the processor as the cause,
            // even if the options leave out the others.
            const bool lacks = (missing & ~processor_features()) != 0;
            out.push_back(name + " (needs " + needs +
                          (lacks ? ", which this processor lacks)" : ", left out by the options)"));
            continue;
        }
        c.routines.push_back({name, v.routine});
    }
    // The variants run, and those left out.
    std::string run;
    for (std::size_t i = 0; i < c.routines.size(); ++i)
        run += (i == 0 ? "" : ", ") + c.routines[i].name;
    if (!c.routines.empty())
        left_out = "; for each of " + std::to_string(c.routines.size()) +
                   (c.routines.size() == 1 ? " variant: " : " variants: ") + run;
    for (std::size_t i = 0; i < out.size(); ++i)
        left_out += (i == 0 ? "; left out: " : ", ") + out[i];
    // With nothing to run, left_out is "; left out: avx512 (needs ...)". What follows its first
    // colon is kept, giving "no variant this processor can run: avx512 (needs ...)".
    if (c.routines.empty())
        return "no variant this processor can run:" + left_out.substr(left_out.find(':') + 1);
    return "";
}

}  // namespace

extern "C" {

// The features are the system room's bits as they are.
static_assert(int(PLV_FEATURE_SSE2) == int(feature_sse2) &&
              int(PLV_FEATURE_SSSE3) == int(feature_ssse3) &&
              int(PLV_FEATURE_SSE41) == int(feature_sse41) &&
              int(PLV_FEATURE_AVX) == int(feature_avx) &&
              int(PLV_FEATURE_AVX2) == int(feature_avx2) &&
              int(PLV_FEATURE_AVX512F) == int(feature_avx512f) &&
              int(PLV_FEATURE_AVX512BW) == int(feature_avx512bw));

// The processor's features as found, without regard to what a check's options leave out.
int plv_features(void) { return processor_features(); }

int plv_check_run(plv_check* c, plv_routine* routine, plv_routine* reference, void* context)
{
    if (!begin_run(c))
        return PLV_STATUS_TROUBLE;
    try {
        // A single routine runs as a list of one under the check's own name, so it takes the same
        // path as variants do.
        c->routines = {{c->name, routine}};
    } catch (const std::bad_alloc&) {
        return refused(c, "out of memory");
    }
    return run_routines(c, reference, context, "");
}

int plv_check_run_variants(plv_check* c, const plv_variant* variants, int count,
                           plv_routine* reference, void* context)
{
    if (!begin_run(c))
        return PLV_STATUS_TROUBLE;
    c->routines.clear();
    std::string left_out;
    failure bad;
    try {
        bad = take_variants(*c, variants, count, left_out);
    } catch (const std::bad_alloc&) {
        bad = "out of memory";
    }
    // The variants left out are passed on with the run even when others were run.
    return bad ? refused(c, bad) : run_routines(c, reference, context, left_out);
}

void plv_default_time_options(plv_time_options* t)
{
    if (!t)
        return;
    *t = plv_time_options{};
    t->size = sizeof *t;
    t->samples = 15;
    t->sample_us = 200;
    t->budget = 0;
}

int plv_check_time(plv_check* c, plv_routine* routine, plv_routine* reference, void* context,
                   const plv_time_options* options)
{
    if (!begin_run(c, true))
        return PLV_STATUS_TROUBLE;
    plv_time_options t;
    failure bad = take_time_options(options, t);
    try {
        // Bad time options are reported first, and the routine is then not taken up.
        if (!bad)
            c->routines = {{c->name, routine}};
    } catch (const std::bad_alloc&) {
        bad = "out of memory";
    }
    return bad ? refused(c, bad) : run_routines(c, reference, context, "", &t);
}

int plv_check_time_variants(plv_check* c, const plv_variant* variants, int count,
                            plv_routine* reference, void* context, const plv_time_options* options)
{
    if (!begin_run(c, true))
        return PLV_STATUS_TROUBLE;
    c->routines.clear();
    std::string left_out;
    plv_time_options t;
    failure bad = take_time_options(options, t);
    try {
        // The variants are looked at only once the time options have passed, so the first refusal
        // is the one kept.
        if (!bad)
            bad = take_variants(*c, variants, count, left_out);
    } catch (const std::bad_alloc&) {
        bad = "out of memory";
    }
    return bad ? refused(c, bad) : run_routines(c, reference, context, left_out, &t);
}

const plv_speed* plv_check_speed(const plv_check* c)
{
    recover_abandoned();
    // The view lies inside the check, so it lasts until the next timing or until the check is
    // freed.
    return c && !c->speed.variants.empty() ? &c->speed.view : nullptr;
}

char* plv_check_speed_report(const plv_check* c, int format)
{
    recover_abandoned();
    // There is no JUnit form of a timing, so that format gives null, as do numbers out of range
    // and a check with no finished timing.
    if (!c || c->speed.variants.empty() || format < PLV_FORMAT_TEXT || format > PLV_FORMAT_HTML ||
        format == PLV_FORMAT_JUNIT)
        return nullptr;
    std::string text;
    try {
        text = speed_report(c->speed.view, format);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return handed_over(text);
}

char* plv_check_report(const plv_check* c, int format)
{
    recover_abandoned();
    if (!c || !c->ran || format < PLV_FORMAT_TEXT || format > PLV_FORMAT_JUNIT)
        return nullptr;
    std::string text;
    try {
        // No result after a run means that it ended in trouble, so the report is made from the
        // error and the check's name.
        if (!c->result)
            text = trouble_report(c->error, c->name, format);
        else
            text = format == PLV_FORMAT_JSON    ? json_report(*c->result)
                   : format == PLV_FORMAT_JUNIT ? junit_report(*c->result)
                                                : text_report(*c->result);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return handed_over(text);
}

int plv_check_write(const plv_check* c, FILE* out, int format)
{
    if (!out)
        return -1;
    char* text = plv_check_report(c, format);
    if (!text)
        return -1;
    const bool written = std::fputs(text, out) >= 0;
    plv_free(text);
    // fputs may only fill the stream's buffer, so a full disk can show first at the flush. An
    // error already marked on the stream also gives -1. The stream is left open for the caller.
    return written && std::fflush(out) == 0 && !std::ferror(out) ? 0 : -1;
}

void plv_free(void* p) { std::free(p); }

}  // extern "C"
