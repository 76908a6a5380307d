// What a step that can fail returns: nothing, or why it failed. Content
// never travels in it, and the step does not say it: each program's main
// (or the library's interface) prints or keeps the reason.
#pragma once

#include <string>
#include <utility>

struct [[nodiscard]] failure {
    std::string reason;  // empty: the step did not fail
    std::string name;    // what it concerns, where the step knows it better than its caller

    failure() = default;
    failure(std::string why) : reason(std::move(why)) {}
    failure(const char* why) : reason(why) {}
    failure(std::string about, std::string why) : reason(std::move(why)), name(std::move(about)) {}

    // Whether the step failed, and whether it did not.
    explicit operator bool() const { return !reason.empty(); }
    bool ok() const { return reason.empty(); }
};
