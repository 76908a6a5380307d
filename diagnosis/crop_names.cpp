#include "crop_names.h"

namespace {

// A number as a set's name writes it: plain decimal, no leading zero.
bool plain_number(const std::string& text, int& value)
{
    // Four digits at most keep the value within 9999, so the sum below cannot overflow; "0"
    // passes, "007" does not.
    if (text.empty() || text.size() > 4 || (text.size() > 1 && text[0] == '0'))
        return false;
    value = 0;
    for (const char ch : text) {
        if (ch < '0' || ch > '9')
            return false;
        value = value * 10 + (ch - '0');
    }
    return true;
}

}  // namespace

bool crop_set_name(const std::string& name, std::string& prefix, std::string& extension, int& m,
                   int& k)
{
    if (name.size() <= 4)
        return false;
    // Written before it is checked, so the outputs mean something only when the function returns
    // true.
    extension = name.substr(name.size() - 4);
    if (extension != ".pmt" && extension != ".png")
        return false;
    const std::string stem = name.substr(0, name.size() - 4);
    const std::size_t last = stem.rfind('_');
    if (last == std::string::npos || last == 0)
        return false;
    const std::size_t middle = stem.rfind('_', last - 1);
    if (middle == std::string::npos || middle == 0)
        return false;
    if (!plain_number(stem.substr(middle + 1, last - middle - 1), m) ||
        !plain_number(stem.substr(last + 1), k))
        return false;
    prefix = stem.substr(0, middle);
    return true;
}

bool crop_set_name_of_rows(const std::string& name, std::string& prefix, std::string& extension,
                           int& m, int& k, int& t, int& b)
{
    // PREFIX_m_k_t_b is the name PREFIX_m_k of the prefix PREFIX_m_k... read
    // twice: its last two numbers, then the two before them.
    std::string outer;
    if (!crop_set_name(name, outer, extension, t, b))
        return false;
    std::string ignored;
    return crop_set_name(outer + extension, prefix, ignored, m, k);
}
