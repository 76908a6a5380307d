#include "protection_words.h"

#include <utility>

namespace {

struct misaligned {
    bool found = false;
    int row = 0;
    unsigned at = 0;         // the row's first byte modulo the width
    const char* plane = "";  // its plane's name, or ""
};

// The first row of a plane that does not start at a multiple of width.
misaligned first_misaligned(const given_rows& b, int width)
{
    misaligned m;
    m.plane = b.plane;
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

// Each side's planes' first rows that do not fit, in words: "source row 0
// starts at 16 modulo 32, target row 1 at 17"; of planes, "source U plane
// row 0 starts at 1 modulo 16, V plane row 0 at 1". Empty where every row
// fits.
std::string where(const given_planes& source, const given_planes& target, int width)
{
    std::string text;
    for (const auto& [side, name] : {std::pair{&source, "source"}, std::pair{&target, "target"}}) {
        bool named = false;  // this side said
        for (int p = 0; p < side->count; ++p) {
            const misaligned m = first_misaligned(side->planes[p], width);
            if (!m.found)
                continue;
            const std::string plane = *m.plane ? std::string(m.plane) + " plane " : "";
            text += std::string(text.empty() ? "" : ", ") + (named ? "" : std::string(name) + " ") +
                    plane + "row " + std::to_string(m.row) +
                    (text.empty() ? " starts at " : " at ") + std::to_string(m.at) +
                    (text.empty() ? " modulo " + std::to_string(width) : "");
            named = true;
        }
    }
    return text;
}

}  // namespace

std::string protection_words(int width, const given_planes& source, const given_planes& target)
{
    const std::string fault = "a general-protection fault: ";
    if (width) {
        const std::string rows = where(source, target, width);
        const std::string bytes = std::to_string(width) + " bytes";
        if (rows.empty())
            return fault + "an address outside the address space (an aligned access of " + bytes +
                   ", and every row of the source and the target starts " + std::to_string(width) +
                   "-aligned)";
        return fault + "an aligned access at an address that is not aligned (of " + bytes + ": " +
               rows + ")";
    }
    for (const int w : {16, 32, 64})
        if (const std::string rows = where(source, target, w); !rows.empty())
            return fault + "an aligned access at an address that is not aligned (" + rows +
                   "), or an address outside the address space";
    return fault + "an address outside the address space (every row of the source and the "
                   "target starts 64-aligned)";
}
