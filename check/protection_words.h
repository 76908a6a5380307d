// The words of a general-protection fault, which gives no address: what the
// rows the routine was given make of it, at the faulting instruction's width
// where its bytes tell it (access_width.h), else at 16, 32 and 64 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A buffer's rows as the routine was given them: the lowest in memory, the
// stride between them, how many, and whether the first is the highest.
struct given_rows {
    const std::uint8_t* lowest;
    std::size_t stride;
    int height;
    bool bottom_up;
};

// "a general-protection fault: ...": width 16, 32 or 64, or 0 where not known.
std::string protection_words(int width, const given_rows& source, const given_rows& target);
