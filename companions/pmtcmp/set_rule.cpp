/*
 * Searches for an alignment rule that separates a set's differing crops from the rest, and puts
 * the result into words. find_rule tries candidates from the simplest up and returns the first
 * that agrees with every crop; describe turns its set_rule into a phrase.
 */
#include "set_rule.h"

namespace {

// The order is that of preference and must match the cases of field_of; the loop in find_rule
// counts these five.
const char* const fields[] = {"m", "k", "x", "width", "end"};

long long field_of(const crop_fact& c, int field)
{
    switch (field) {
    case 0:
        return c.m;
    case 1:
        return c.k;
    case 2:
        return c.x;
    case 3:
        return c.width;
    default:
        break;
    }
    return c.x + c.width;
}

}  // namespace

set_rule find_rule(const std::vector<crop_fact>& crops)
{
    set_rule rule;
    for (const crop_fact& c : crops)
        rule.differ += c.differs;
    if (rule.differ == int(crops.size())) {
        rule.kind = set_rule::all;
        return rule;
    }
    // The nesting of the loops makes the first fit the simplest. If crops of a 640-column picture
    // differ where m + k is odd, m, k and x all fail at N = 2, and width % 2 == 1 fits, as with
    // 639.
    for (int n = 2; n <= 64; n *= 2)
        for (int f = 0; f < 5; ++f)
            for (const bool equal : {true, false})
                for (int r = 0; r < n; ++r) {
                    bool fits = true;
                    for (const crop_fact& c : crops) {
                        // In C++ the remainder of a negative number is not positive: -3 % 8 is -3,
                        // and adding 8 and reducing again gives 5.
                        const long long v = ((field_of(c, f) % n) + n) % n;
                        // The inner comparison says whether the rule selects this crop, which must
                        // equal whether it differs: a rule that selects one crop too many fails
                        // like one that misses one.
                        fits = fits && ((v == r) == equal) == c.differs;
                    }
                    if (fits) {
                        rule.kind = set_rule::found;
                        rule.field = fields[f];
                        rule.modulus = n;
                        rule.equal = equal;
                        rule.value = r;
                        return rule;
                    }
                }
    return rule;
}

std::string describe(const set_rule& rule)
{
    switch (rule.kind) {
    case set_rule::all:
        return "all " + std::to_string(rule.differ) + " differ";
    case set_rule::found:
        return std::string(rule.field) + " % " + std::to_string(rule.modulus) +
               (rule.equal ? " == " : " != ") + std::to_string(rule.value);
    case set_rule::none:
        break;
    }
    return "none of that form fits the " + std::to_string(rule.differ) + " that differ";
}
