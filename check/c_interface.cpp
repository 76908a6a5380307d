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
#include "diagnosis/result_builder.h"
#include "layout_geometry.h"
#include "packed_bits.h"
#include "reports/reports.h"
#include "run.h"
#include "sample/sample_picture.h"
#include "validation.h"

extern "C" {

const char* plv_version(void) { return PLV_VERSION; }

void plv_default_options(plv_options* o)
{
    if (!o)
        return;
    *o = plv_options{};
    o->size = sizeof *o;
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
        c->options.name = c->name.c_str();
        if (given) {
            c->width = given->width;
            c->height = given->height;
            c->bits = given->bits_per_pixel;
            if (c->problem.empty())
                c->problem = check_picture(*given).reason;
        } else {
            c->width = 640;
            c->height = 400;
            c->bits = c->options.source_bits_per_pixel;
        }
        if (c->problem.empty())
            c->problem = check_options(c->options, c->width, c->height, c->bits).reason;
        if (!c->problem.empty())
            return c;
        c->row_bytes = bytes_of(c->width, c->bits);
        const std::size_t bytes = c->row_bytes * std::size_t(c->height);
        try {
            c->pixels.assign(bytes, 0);
        } catch (const std::bad_alloc&) {
            c->problem =
                "out of memory for the picture's copy (" + std::to_string(bytes) + " bytes)";
            return c;
        }
        // The caller's palette, else the default picture's own (of indices:
        // up to 8 bits a pixel).
        if (palette)
            c->palette.assign(palette, palette + 768);
        else if (!given && c->bits <= 8)
            for (int i = 0; i < 768; ++i)
                c->palette.push_back(sample_palette_byte(i));
        const sample_plan sample = given ? sample_plan() : plan_sample(c->width, c->height);
        for (int y = 0; y < c->height; ++y) {
            std::uint8_t* row = c->pixels.data() + std::size_t(y) * c->row_bytes;
            if (given)
                std::memcpy(row, given->pixels + std::ptrdiff_t(y) * given->stride, c->row_bytes);
            else
                sample_row_at(sample, y, c->bits, row);
            // The default picture packed in the run's order; a picture given
            // is in it already.
            if (!given && c->bits < 8 && c->options.lsb_first == 1)
                flip_pixel_order(row, c->row_bytes, c->bits);
        }
    } catch (const std::bad_alloc&) {
        delete c;
        return nullptr;
    }
    return c;
}

const char* plv_check_error(const plv_check* c)
{
    recover_abandoned();
    return c ? c->error.c_str() : "no check";
}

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
    if (running == c) {
        c->free_after_run = true;  // freed from inside its own run: at the run's end
        return;
    }
    free_run_buffers(*c);
    free_result(c->result);
    delete c;
}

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

void plv_check_fail(const char* reason)
{
    recover_abandoned();
    if (!running)
        return;
    const char* why = reason && *reason ? reason : "no reason given";
    std::snprintf(fail_reason, sizeof fail_reason, "%s", why);
    stop_call(call_failed);
}

int plv_check_run(plv_check* c, plv_routine* routine, plv_routine* reference, void* context)
{
    recover_abandoned();
    watch_exits(exit_in_routine);
    if (!c)
        return PLV_STATUS_TROUBLE;
    if (c == running)
        return PLV_STATUS_TROUBLE;  // its own run, from inside a routine: left as it is
    free_result(c->result);
    c->result = nullptr;
    c->error.clear();
    c->ran = true;
    if (running) {
        c->error = "a check is already running in this thread (a check run from inside a routine)";
        return PLV_STATUS_TROUBLE;
    }
    if (!begin_watching()) {
        c->error = "out of memory";
        return PLV_STATUS_TROUBLE;
    }
    running = c;
    stopped = false;
    failure trouble;
    try {
        trouble = run_crops(*c, routine, reference, context);
    } catch (const std::bad_alloc&) {
        trouble = "out of memory";
    }
    running = nullptr;
    stopped = false;
    end_watching();
    free_run_buffers(*c);
    const int status = trouble                                                ? PLV_STATUS_TROUBLE
                       : c->result->totals.compared == c->result->totals.same ? PLV_STATUS_PASS
                                                                              : PLV_STATUS_FINDINGS;
    c->error = trouble.reason;
    if (c->free_after_run) {
        free_result(c->result);
        delete c;
    }
    return status;
}

char* plv_check_report(const plv_check* c, int format)
{
    recover_abandoned();
    if (!c || !c->ran || format < PLV_FORMAT_TEXT || format > PLV_FORMAT_JUNIT)
        return nullptr;
    std::string text;
    try {
        if (!c->result)
            text = trouble_report(c->error, c->name, format);
        else
            text = format == PLV_FORMAT_JSON    ? json_report(*c->result)
                   : format == PLV_FORMAT_JUNIT ? junit_report(*c->result)
                                                : text_report(*c->result);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out)
        std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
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
    return written && std::fflush(out) == 0 && !std::ferror(out) ? 0 : -1;
}

void plv_free(void* p) { std::free(p); }

}  // extern "C"
