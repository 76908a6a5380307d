// The words of a general-protection fault, which gives no address: what the
// rows the routine was given make of it, at the faulting instruction's width
// where its bytes tell it (access_width.h), else at 16, 32 and 64 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A buffer's rows as the routine was given them: the lowest in memory, the
// stride between them, how many, and whether the first is the highest; the
// plane's name, or "" where its picture is one plane.
struct given_rows {
    const std::uint8_t* lowest;
    std::size_t stride;
    int height;
    bool bottom_up;
    const char* plane = "";
};

// A picture's planes as the routine was given them.
struct given_planes {
    const given_rows* planes;
    int count;
};

// "a general-protection fault: ...": width 16, 32 or 64, or 0 where not known.
// Each side's first row that does not fit is named, of any plane.
std::string protection_words(int width, const given_planes& source, const given_planes& target);
