#include "protection_words.h"

namespace {

struct misaligned {
    bool found = false;
    int row = 0;
    unsigned at = 0;  // the row's first byte modulo the width
};

misaligned first_misaligned(const given_rows& b, int width)
{
    misaligned m;
    for (int r = 0; r < b.height; ++r) {
        const int j = b.bottom_up ? b.height - 1 - r : r;
        const auto a = reinterpret_cast<std::uintptr_t>(b.lowest + std::size_t(j) * b.stride);
        if (a % unsigned(width)) {
            m.found = true;
            m.row = r;
            m.at = unsigned(a % unsigned(width));
            return m;
        }
    }
    return m;
}

// "source row 0 starts at 16 modulo 32, target row 1 at 17".
std::string where(const misaligned& s, const misaligned& t, int width)
{
    std::string text;
    if (s.found)
        text = "source row " + std::to_string(s.row) + " starts at " + std::to_string(s.at) +
               " modulo " + std::to_string(width);
    if (t.found)
        text += s.found ? ", target row " + std::to_string(t.row) + " at " + std::to_string(t.at)
                        : "target row " + std::to_string(t.row) + " starts at " +
                              std::to_string(t.at) + " modulo " + std::to_string(width);
    return text;
}

}  // namespace

std::string protection_words(int width, const given_rows& source, const given_rows& target)
{
    const std::string fault = "a general-protection fault: ";
    if (width) {
        const misaligned s = first_misaligned(source, width), t = first_misaligned(target, width);
        const std::string bytes = std::to_string(width) + " bytes";
        if (!s.found && !t.found)
            return fault + "an address outside the address space (an aligned access of " + bytes +
                   ", and every row of the source and the target starts " + std::to_string(width) +
                   "-aligned)";
        return fault + "an aligned access at an address that is not aligned (of " + bytes + ": " +
               where(s, t, width) + ")";
    }
    for (const int w : {16, 32, 64}) {
        const misaligned s = first_misaligned(source, w), t = first_misaligned(target, w);
        if (s.found || t.found)
            return fault + "an aligned access at an address that is not aligned (" +
                   where(s, t, w) + "), or an address outside the address space";
    }
    return fault + "an address outside the address space (every row of the source and the "
                   "target starts 64-aligned)";
}
