// A crop's verdict, once every call of it ran: the worst finding decides its
// record's result and layout (the first call that came to it), what that
// call had that another did not (its target's alignment, a bit offset), and
// whether the crop counts for its set's rule; and a run's account of what it
// checked, in words.
#pragma once

#include <string>
#include <vector>

#include "check_types.h"

// The results a call can come to, the worst first: the one table of their
// severity.
inline constexpr int severity[] = {PLV_OUTCOME_FAULT, PLV_OUTCOME_OVERRUN,
                                   PLV_OUTCOME_SOURCE_CHANGED, PLV_OUTCOME_DIFFERS};

// Whether the bits found (1 << result each) hold result.
inline bool has(int found, int result) { return found & (1 << result); }

// The worst result of the bits found, PLV_OUTCOME_SAME for none.
int worst_of(int found);

// Decides out, a crop's record whose findings its calls filled: found holds
// what each call came to, places where it lay.
void decide_crop(const plv_check& c, const std::vector<int>& found,
                 const std::vector<run_place>& places, outcome& out);

// What a run checked, for its report: "64 crops (m 0-7, k 0-7, rows 5-397),
// 8 bits a pixel to 8, in the aligned and end layouts, the target at its
// source's alignment; each call held to the calling convention".
std::string checked_words(const plv_check& c);
