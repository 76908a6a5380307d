#include "speed_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

std::string two_places(double x)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", x);
    return text;
}

std::string named(const plv_timing& e, bool layouts)
{
    return std::string(e.crop) +
           (layouts ? std::string(" (") + layout_name(e.layout) + " layout)" : "");
}

// What sets the slowest timing apart from the fastest, in words. Each
// timing is slow or fast by the geometric mean of the two; of the facts
// that hold of the slowest and not of the fastest, the one that holds of
// the slow timings and of no fast one, most nearly (at least 85 % of the
// timings told right), and where several are as good the most general, in
// this order: widths not a multiple of a power of two (the smallest), the
// first byte's alignment (modulo 16, 32, 64: a smaller modulus only where
// it joins first bytes that differ modulo 64, so that it is seen, not
// guessed), the layout, the width itself. "" where none is.
std::string apart(const std::vector<const plv_timing*>& all, const plv_timing& s,
                  const plv_timing& f)
{
    const double middle = std::sqrt(s.routine_ns * f.routine_ns);
    using fact = std::function<bool(const plv_timing&)>;
    std::string best_words;
    std::size_t best = 0;
    auto members = [&](const fact& holds) {
        std::vector<bool> in;
        for (const plv_timing* e : all)
            in.push_back(holds(*e));
        return in;
    };
    auto consider = [&](const fact& holds, const std::string& words) {
        std::size_t right = 0;
        for (const plv_timing* e : all)
            right += holds(*e) == (e->routine_ns > middle);
        if (right > best) {
            best = right;
            best_words = words;
        }
    };
    for (int n = 2; n <= 64; n *= 2) {
        if (s.width % n == 0 || f.width % n != 0)
            continue;
        const fact holds = [n](const plv_timing& e) { return e.width % n != 0; };
        // A larger modulus that parts the timings alike: the widths timed
        // do not tell the two apart.
        int alike = 0;
        for (int m = 2 * n; m <= 64; m *= 2)
            if (members([m](const plv_timing& e) { return e.width % m != 0; }) == members(holds))
                alike = m;
        consider(holds,
                 "widths that are not a multiple of " + std::to_string(n) +
                     (alike ? " (or of " + std::to_string(alike) + ": the widths timed do not tell)"
                            : ""));
    }
    const bool both = s.source_first == s.target_first;
    for (int n = 16; n <= 64; n *= 2) {
        const int at = s.source_first % n;
        if (at == f.source_first % n)
            continue;
        const fact holds = [n, at](const plv_timing& e) { return e.source_first % n == at; };
        if (n < 64 && std::none_of(all.begin(), all.end(), [&](const plv_timing* e) {
                return holds(*e) && e->source_first != s.source_first;
            }))
            continue;
        consider(holds, std::string(both ? "rows" : "source rows") + " starting at " +
                            std::to_string(at) + " modulo " + std::to_string(n));
    }
    if (s.layout != f.layout)
        consider([&](const plv_timing& e) { return e.layout == s.layout; },
                 std::string("the ") + layout_name(s.layout) + " layout");
    if (s.width != f.width)
        consider([&](const plv_timing& e) { return e.width == s.width; },
                 "a width of " + std::to_string(s.width) + " (" + f.crop + "'s " +
                     std::to_string(f.width) + ")");
    return best * 100 >= all.size() * 85 ? best_words : "";
}

}  // namespace

void summarise_speed(plv_check& c, double budget)
{
    speed_run& sp = c.speed;
    sp.variants.clear();
    bool layouts = false;
    for (const plv_timing& e : sp.timings)
        layouts = layouts || e.layout != sp.timings.front().layout;
    for (std::size_t i = 0; i < sp.timings.size();) {
        // A variant's timings lie together.
        std::size_t end = i;
        while (end < sp.timings.size() &&
               std::string(sp.timings[end].variant) == sp.timings[i].variant)
            ++end;
        std::vector<const plv_timing*> all;
        double routine = 0, reference = 0, pixels = 0;
        plv_speed_variant v{};
        v.name = sp.timings[i].variant;
        v.slowest = v.fastest = i;
        for (std::size_t j = i; j < end; ++j) {
            const plv_timing& e = sp.timings[j];
            all.push_back(&e);
            const double n = double(e.width) * e.height;
            routine += e.routine_ns * n;
            reference += e.reference_ns * n;
            pixels += n;
            if (e.routine_ns > sp.timings[v.slowest].routine_ns)
                v.slowest = j;
            if (e.routine_ns < sp.timings[v.fastest].routine_ns)
                v.fastest = j;
        }
        v.routine_ns = routine / pixels;
        v.reference_ns = reference / pixels;
        v.speedup = routine > 0 ? reference / routine : 0;
        v.over_budget = budget > 0 && routine > budget * reference;
        const plv_timing &s = sp.timings[v.slowest], &f = sp.timings[v.fastest];
        const double slower = f.routine_ns > 0 ? s.routine_ns / f.routine_ns : 1;
        std::string words;
        if (slower < 1.10)
            words = "no crop stands out: " + named(s, layouts) + ", the slowest, is " +
                    two_places(slower) + " times as slow as " + named(f, layouts);
        else {
            words = named(s, layouts) + " is " + two_places(slower) + " times slower than " +
                    named(f, layouts);
            if (const std::string why = apart(all, s, f); !why.empty())
                words += ": " + why;
        }
        v.slowest_words = sp.strings.emplace_back(words).c_str();
        sp.variants.push_back(v);
        i = end;
    }
    plv_speed& view = sp.view;
    view = {};
    view.timing_count = sp.timings.size();
    view.timings = sp.timings.data();
    view.variant_count = sp.variants.size();
    view.variants = sp.variants.data();
    view.clock = sp.clock.c_str();
    view.budget = budget;
    view.left_out = sp.left_out.c_str();
}
