#include "crop_table.h"

#include <algorithm>

namespace {

constexpr std::size_t line_width = 80;
constexpr int block_offsets = 64;   // offsets in one block of the table
constexpr int spaced_offsets = 32;  // up to this many, marks stand apart

std::string padded(const std::string& text, std::size_t width)
{
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// The block of offsets m_low to m_high: its header and a row for each trim.
std::string table_block(const crop_marks& marks, int m_low, int m_high, int k_low, int k_high,
                        std::size_t label)
{
    const std::size_t lead = label + 2;  // the row's trim and a space
    const int count = m_high - m_low + 1;
    const std::size_t digits = std::to_string(m_high).size();
    std::size_t cell = digits + 1;
    const bool every_label = lead + count * cell <= line_width;
    if (!every_label)
        cell = count <= spaced_offsets ? 2 : 1;

    std::string header = padded("k\\m", label + 1) + " ";
    if (every_label) {
        for (int m = m_low; m <= m_high; ++m)
            header += padded(std::to_string(m), cell);
    } else {
        // A label starts above its column's mark: the first, then every
        // multiple of 8 that has space.
        for (int m = m_low; m <= m_high; ++m) {
            const std::size_t at = lead + std::size_t(m - m_low) * cell + cell - 1;
            if (m != m_low && m % 8 != 0)
                continue;
            if (header.size() > lead && at < header.size() + 1)
                continue;
            header += std::string(at - header.size(), ' ') + std::to_string(m);
        }
    }
    std::string block = header + "\n";
    for (int k = k_low; k <= k_high; ++k) {
        std::string row = padded(std::to_string(k), label + 1) + " ";
        for (int m = m_low; m <= m_high; ++m) {
            const auto found = marks.find({m, k});
            row += padded(std::string(1, found == marks.end() ? ' ' : char(found->second)), cell);
        }
        // No trailing blanks where the set has gaps.
        while (row.back() == ' ')
            row.pop_back();
        block += row + "\n";
    }
    return block;
}

}  // namespace

std::string crop_table(const std::string& prefix, const std::string& extension,
                       const crop_marks& marks)
{
    if (marks.empty())
        return "";
    int m_low = 9999, m_high = 0, k_low = 9999, k_high = 0;
    for (const auto& [at, mark] : marks) {
        m_low = std::min(m_low, at.first);
        m_high = std::max(m_high, at.first);
        k_low = std::min(k_low, at.second);
        k_high = std::max(k_high, at.second);
    }
    const std::size_t label = std::max<std::size_t>(3, std::to_string(k_high).size());
    bool checked = false;  // marks that only an in-process check gives
    for (const auto& [at, mark] : marks)
        checked =
            checked || mark == mark_overrun || mark == mark_fault || mark == mark_source_changed;
    std::string table = prefix + "_m_k" + extension +
                        ": left offset m across, right trim k down\n"
                        "marks: . same, X differs, - missing, ! unreadable" +
                        (checked ? ", O overrun, F fault, S source changed\n" : "\n");
    for (int from = m_low; from <= m_high; from += block_offsets)
        table += table_block(marks, from, std::min(m_high, from + block_offsets - 1), k_low, k_high,
                             label);
    return table;
}
