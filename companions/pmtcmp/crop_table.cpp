/*
 * Recognises crop file names and lays out the marks of one set as a text grid. Names are split
 * from the right into a prefix and two numbers; the grid takes marks keyed by such a pair, finds
 * the range of each number, and prints a row for every k and a column for every m in between,
 * including those with no crop.
 */
#include "crop_table.h"

#include <algorithm>

#include "companions/common/command_line.h"

namespace {

std::string padded(const std::string& text, std::size_t width)
{
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

}  // namespace

// Splitting from the right lets the prefix hold underscores: "a_b_12_3.pmt" gives "a_b", 12 and 3.
// An empty prefix is refused, and prefix is set only once both numbers have been read.
bool crop_set_name(const std::string& name, std::string& prefix, int& m, int& k)
{
    const std::string suffix = ".pmt";
    if (name.size() <= suffix.size() || name.compare(name.size() - 4, 4, suffix) != 0)
        return false;
    const std::string stem = name.substr(0, name.size() - 4);
    const std::size_t last = stem.rfind('_');
    // The test for 0 also keeps last - 1 below from wrapping around.
    if (last == std::string::npos || last == 0)
        return false;
    const std::size_t middle = stem.rfind('_', last - 1);
    if (middle == std::string::npos || middle == 0)
        return false;
    if (!read_decimal(stem.substr(middle + 1, last - middle - 1), 4, m) ||
        !read_decimal(stem.substr(last + 1), 4, k))
        return false;
    prefix = stem.substr(0, middle);
    return true;
}

std::string crop_table(const std::string& prefix, const std::map<std::pair<int, int>, char>& marks)
{
    if (marks.empty())
        return "";
    // The starting values lie at the opposite ends of the four-digit range, so the first mark
    // replaces them.
    int m_low = 9999, m_high = 0, k_low = 9999, k_high = 0;
    for (const auto& [at, mark] : marks) {
        m_low = std::min(m_low, at.first);
        m_high = std::max(m_high, at.first);
        k_low = std::min(k_low, at.second);
        k_high = std::max(k_high, at.second);
    }
    // The difference is one less than the count: 0 to 255 gives 256 columns and is shown, 0 to 256
    // is not.
    if (m_high - m_low >= 256 || k_high - k_low >= 256)
        return "";
    // Sized by the largest number plus a blank: with m up to 120 each cell is 4 wide. The label
    // column is at least 3 wide, to hold "k\m".
    const std::size_t cell = std::to_string(m_high).size() + 1;
    const std::size_t label = std::max<std::size_t>(3, std::to_string(k_high).size());
    std::string table = prefix + "_m_k.pmt: left offset m across, right trim k down (. same, "
                                 "X differs, - missing, ! unreadable)\n";
    table += padded("k\\m", label + 1) + " ";
    for (int m = m_low; m <= m_high; ++m)
        table += padded(std::to_string(m), cell);
    table += "\n";
    for (int k = k_low; k <= k_high; ++k) {
        table += padded(std::to_string(k), label + 1) + " ";
        for (int m = m_low; m <= m_high; ++m) {
            const auto found = marks.find({m, k});
            table += padded(std::string(1, found == marks.end() ? ' ' : found->second), cell);
        }
        // No trailing blanks where the set has gaps.
        while (table.back() == ' ')
            table.pop_back();
        table += "\n";
    }
    return table;
}
