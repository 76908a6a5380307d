// plorvane/check.h for C++: a check that frees itself, and routines as any
// callable (a lambda). An exception the routine under test throws is a
// finding of the crop it threw on ("the routine threw std::runtime_error:
// ..."), and the run goes on: the library catches it at its boundary. One the
// reference throws ends the run as trouble (plv_check_stop), and the report
// then says why.
#ifndef PLORVANE_CHECK_HPP
#define PLORVANE_CHECK_HPP

#include <cstdlib>
#include <exception>
#include <functional>
#include <string>

#include "plorvane/check.h"

namespace plorvane {

using routine = std::function<void(const plv_source_view& source, plv_view& target)>;

class check {
  public:
    // Default options and pmtsample's picture, or the ones given.
    explicit check(const plv_options* options = nullptr, const plv_source_view* picture = nullptr,
                   const unsigned char* palette = nullptr)
        : handle_(plv_check_new(picture, palette, options))
    {}
    ~check() { plv_check_free(handle_); }
    check(const check&) = delete;
    check& operator=(const check&) = delete;

    // 0: every crop as the reference makes it, nothing outside it touched;
    // 1: some differ or touched memory outside; 2: trouble (error() says).
    // An empty reference is a plain copy.
    int run(const routine& under_test, const routine& reference = {})
    {
        if (!handle_)
            return 2;
        pair both{&under_test, &reference};
        return plv_check_run(handle_, &call, reference ? &call_reference : nullptr, &both);
    }

    // Times the routine beside the reference on every crop and layout
    // (plv_check_time): 0, 1 over the options' budget, 2 trouble.
    int time(const routine& under_test, const routine& reference = {},
             const plv_time_options* options = nullptr)
    {
        if (!handle_)
            return 2;
        pair both{&under_test, &reference};
        return plv_check_time(handle_, &call, reference ? &call_reference : nullptr, &both,
                              options);
    }

    // The last timing's report: text, JSON, CSV or HTML; "" without one.
    std::string speed_report(int format = PLV_FORMAT_TEXT) const
    {
        char* text = handle_ ? plv_check_speed_report(handle_, format) : nullptr;
        std::string out = text ? text : "";
        plv_free(text);
        return out;
    }

    const plv_speed* speed() const { return handle_ ? plv_check_speed(handle_) : nullptr; }

    // The report of the last run: text, JSON Lines or JUnit XML; after
    // trouble, the trouble's.
    std::string report(int format = PLV_FORMAT_TEXT) const
    {
        char* text = handle_ ? plv_check_report(handle_, format) : nullptr;
        std::string out = text ? text : "";
        plv_free(text);
        return out;
    }

    std::string error() const { return handle_ ? plv_check_error(handle_) : "out of memory"; }

    const plv_result* result() const { return handle_ ? plv_check_result(handle_) : nullptr; }

  private:
    struct pair {
        const routine *tested, *reference;
    };

    // Calls r; an exception it throws is caught here and its words kept in
    // why. Returns whether one was thrown.
    static bool threw(const routine& r, const plv_source_view* source, plv_view* target,
                      char (&why)[256])
    {
        try {
            r(*source, *target);
            return false;
        } catch (const std::exception& e) {
            copy(why, "the reference routine threw: ", e.what());
        } catch (...) {
            copy(why, "the reference routine threw an exception", "");
        }
        return true;
    }
    static void copy(char (&to)[256], const char* a, const char* b)
    {
        std::size_t n = 0;
        for (const char* p : {a, b})
            for (; *p && n + 1 < sizeof to; ++p)
                to[n++] = *p;
        to[n] = 0;
    }
    // The routine under test: what it throws leaves through the library.
    static void call(const plv_source_view* s, plv_view* t, void* context)
    {
        (*static_cast<pair*>(context)->tested)(*s, *t);
    }
    // No object with a destructor lives in this frame when plv_check_stop
    // leaves it.
    static void call_reference(const plv_source_view* s, plv_view* t, void* context)
    {
        char why[256];
        if (threw(*static_cast<pair*>(context)->reference, s, t, why))
            plv_check_stop(why);
    }

    plv_check* handle_;
};

}  // namespace plorvane

#endif
