#include "speed_summary.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The median of the timings' routine times that keep (of a variant's).
double median_where(const std::vector<const plv_timing*>& all,
                    const std::function<bool(const plv_timing&)>& keep)
{
    std::vector<double> v;
    for (const plv_timing* e : all)
        if (keep(*e))
            v.push_back(e->routine_ns);
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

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

// What sets the slowest timing apart from the fastest, in words: of the
// partitions of the timings by one fact, the one whose slow part (of two
// timings or more) is the most slower than its fast part; where several
// come near it (at least 0.8 of it), the most general, in this order:
// widths not a multiple of a power of two (the smallest), the first byte's
// alignment, the layout, the width itself.
std::string apart(const std::vector<const plv_timing*>& all, const plv_timing& s,
                  const plv_timing& f)
{
    struct reading {
        double ratio;
        std::string words;
    };
    std::vector<reading> readings;
    // A slow part of the slowest timing alone says nothing: the slowest is
    // so by its choice, noise and all.
    auto ratio = [&](const std::function<bool(const plv_timing&)>& slow_part,
                     const std::function<bool(const plv_timing&)>& fast_part) {
        if (std::count_if(all.begin(), all.end(),
                          [&](const plv_timing* e) { return slow_part(*e); }) < 2)
            return 0.0;
        const double slow = median_where(all, slow_part), fast = median_where(all, fast_part);
        return fast > 0 ? slow / fast : 0;
    };
    for (int n = 2; n <= 64; n *= 2)
        if (s.width % n != 0 && f.width % n == 0)
            readings.push_back({ratio([&](const plv_timing& e) { return e.width % n != 0; },
                                      [&](const plv_timing& e) { return e.width % n == 0; }),
                                "widths that are not a multiple of " + std::to_string(n)});
    if (s.source_first != f.source_first) {
        const bool both = s.source_first == s.target_first;
        readings.push_back(
            {ratio([&](const plv_timing& e) { return e.source_first == s.source_first; },
                   [&](const plv_timing& e) { return e.source_first == f.source_first; }),
             std::string(both ? "rows" : "source rows") + " starting at " +
                 std::to_string(s.source_first) + " modulo 64"});
    }
    if (s.layout != f.layout)
        readings.push_back({ratio([&](const plv_timing& e) { return e.layout == s.layout; },
                                  [&](const plv_timing& e) { return e.layout == f.layout; }),
                            std::string("the ") + layout_name(s.layout) + " layout"});
    if (s.width != f.width)
        readings.push_back({ratio([&](const plv_timing& e) { return e.width == s.width; },
                                  [&](const plv_timing& e) { return e.width == f.width; }),
                            "a width of " + std::to_string(s.width) + " (" + f.crop + "'s " +
                                std::to_string(f.width) + ")"});
    double best = 0;
    for (const reading& r : readings)
        best = std::max(best, r.ratio);
    for (const reading& r : readings)
        if (r.ratio >= 0.8 * best && r.ratio > 1)
            return r.words;
    return "";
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
    sp.done = true;
}
