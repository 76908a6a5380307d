// plorvane/check.h for C++: a check that frees itself, routines as any
// callable (a lambda), and an exception thrown by one caught at the boundary
// and made trouble, so that none crosses the C library.
#ifndef PLORVANE_CHECK_HPP
#define PLORVANE_CHECK_HPP

#include <cstdlib>
#include <exception>
#include <functional>
#include <string>

#include "plorvane/check.h"

namespace plorvane {

using routine = std::function<void(const plv_view& source, plv_view& target)>;

class check {
  public:
    // Default options and pmtsample's picture, or the ones given.
    explicit check(const plv_options* options = nullptr, const plv_view* picture = nullptr,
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
        if (!handle_) {
            thrown_ = "out of memory";
            return 2;
        }
        thrown_.clear();
        pair both{{&under_test, &thrown_}, {&reference, &thrown_}};
        const int status =
            plv_check_run(handle_, &call, reference ? &call_reference : nullptr, &both);
        return thrown_.empty() ? status : 2;
    }

    // The report of the last run: text, JSON Lines or JUnit XML.
    std::string report(int format = PLV_TEXT) const
    {
        char* text = handle_ ? plv_check_report(handle_, format) : nullptr;
        std::string out = text ? text : "";
        std::free(text);
        return out;
    }

    std::string error() const
    {
        if (!thrown_.empty())
            return thrown_;
        return handle_ ? plv_check_error(handle_) : "out of memory";
    }

    const plv_result* result() const { return handle_ ? plv_check_result(handle_) : nullptr; }

  private:
    struct calls {
        const routine* r;
        std::string* thrown;
    };
    struct pair {
        calls tested, reference;
    };

    static void invoke(const calls& c, const plv_view* source, plv_view* target)
    {
        if (!c.thrown->empty())
            return;  // once one has thrown, the run only finishes
        try {
            (*c.r)(*source, *target);
        } catch (const std::exception& e) {
            *c.thrown = std::string("a routine threw: ") + e.what();
        } catch (...) {
            *c.thrown = "a routine threw an exception";
        }
    }
    static void call(const plv_view* s, plv_view* t, void* context)
    {
        invoke(static_cast<pair*>(context)->tested, s, t);
    }
    static void call_reference(const plv_view* s, plv_view* t, void* context)
    {
        invoke(static_cast<pair*>(context)->reference, s, t);
    }

    plv_check* handle_;
    std::string thrown_;
};

}  // namespace plorvane

#endif
