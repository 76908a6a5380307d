/*
 * Looks for a remainder rule that separates a set's differing crops from the others, and puts the
 * outcome in words. find_rule settles the cases of none and all first, then tries candidates in
 * order of preference and returns the first that agrees with every crop.
 */
#include "set_rule.h"

#include <iterator>

namespace {

// The order is both the preference in the search and the numbering that field_of uses; change them
// together.
const char* const fields[] = {"x", "end", "width", "m", "k", "y", "height"};

long long field_of(const crop_fact& c, int field)
{
    switch (field) {
    case 0:
        return c.x;
    case 1:
        return c.x + c.width;
    case 2:
        return c.width;
    case 3:
        return c.m;
    case 4:
        return c.k;
    case 5:
        return c.y;
    default:
        break;
    }
    return c.height;
}

}  // namespace

plv_rule find_rule(const std::vector<crop_fact>& crops)
{
    plv_rule rule{};
    rule.field = "";
    for (const crop_fact& c : crops)
        rule.differ += c.differs;
    // Without these two exits a meaningless rule could fit: for m from 0 to 7, m % 16 == 8 selects
    // no crop and m % 16 != 8 selects all. An empty list ends here too.
    if (rule.differ == 0) {
        rule.kind = PLV_RULE_NONE;
        return rule;
    }
    if (rule.differ == int(crops.size())) {
        rule.kind = PLV_RULE_ALL;
        return rule;
    }
    rule.kind = PLV_RULE_NO_FIT;
    for (int n = 2; n <= 64; n *= 2)
        for (int f = 0; f < int(std::size(fields)); ++f)
            for (const bool equal : {true, false})
                for (int r = 0; r < n; ++r) {
                    bool fits = true;
                    for (const crop_fact& c : crops) {
                        // The remainder of a negative number is negative or zero in C++; this
                        // brings it into 0 to n - 1: -3 with n 8 gives 5.
                        const long long v = ((field_of(c, f) % n) + n) % n;
                        // The candidate must be right about the crops that are the same as well as
                        // those that differ.
                        fits = fits && ((v == r) == equal) == c.differs;
                    }
                    if (fits) {
                        rule.kind = PLV_RULE_FOUND;
                        rule.field = fields[f];
                        rule.modulus = n;
                        rule.equal = equal;
                        rule.value = r;
                        return rule;
                    }
                }
    return rule;
}

std::string describe_rule(const plv_rule& rule)
{
    switch (rule.kind) {
    case PLV_RULE_ALL:
        return "all " + std::to_string(rule.differ) + " differ";
    case PLV_RULE_FOUND:
        return std::string(rule.field) + " % " + std::to_string(rule.modulus) +
               (rule.equal ? " == " : " != ") + std::to_string(rule.value);
    case PLV_RULE_NO_FIT:
        return "none of that form fits the " + std::to_string(rule.differ) + " that differ";
    default:
        break;
    }
    return "none differ";
}
