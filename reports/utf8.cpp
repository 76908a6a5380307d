/*
 * Makes names that may hold any bytes fit for JSON, XML, HTML or a terminal. sequence_at decides
 * what counts as one UTF-8 character, and both valid_utf8 and shown_text step through their text
 * by the length it returns. valid_utf8 replaces what is invalid, and markup_text and shown_as_is
 * build on its result; shown_text writes such bytes as escapes instead, so that they stay
 * readable.
 */
#include "utf8.h"

#include "system/names.h"

namespace {

const char replacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The length and value of the UTF-8 sequence at text[i], or 0 when it is none.
std::size_t sequence_at(const std::string& text, std::size_t i, char32_t& value)
{
    // Bytes are read as unsigned because char may be signed, and a lead such as 0xE2 would then
    // compare as negative.
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        value = lead;
        return 1;
    }
    // least is the smallest value that needs this length; anything below it is an overlong form.
    // C0 80 decodes to 0, below 0x80, and is refused further down.
    if ((lead & 0xE0) == 0xC0)
        length = 2, value = lead & 0x1F, least = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, value = lead & 0x0F, least = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, value = lead & 0x07, least = 0x10000;
    else
        return 0;
    // Keeps the loop from reading past the end when the text stops in the middle of a sequence.
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        value = value << 6 | (byte(i + k) & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

std::string valid_utf8(const std::string& given, bool for_xml, bool* changed)
{
    // Converted only where the system has names in another encoding.
    std::string text = given;
    // The first call, without a buffer, asks for the size, and 0 means there is nothing to
    // convert. If the second call gives another size, the bytes as given are used.
    if (const std::size_t needed = name_as_utf8(given.data(), given.size(), nullptr, 0)) {
        text.assign(needed, '\0');
        if (name_as_utf8(given.data(), given.size(), text.data(), text.size()) != needed)
            text = given;
    }
    std::string out;
    out.reserve(text.size());
    bool any = false;
    for (std::size_t i = 0; i < text.size();) {
        char32_t value = 0;
        const std::size_t length = sequence_at(text, i, value);
        // The mask drops the lowest bit and the plane, so one test finds U+FFFE and U+FFFF as well
        // as U+1FFFE and U+1FFFF.
        const bool noncharacter =
            (value >= 0xFDD0 && value <= 0xFDEF) || (value & 0xFFFE) == 0xFFFE;
        if (length == 0 || (for_xml && noncharacter)) {
            out += replacement;
            any = true;
            // An invalid byte is skipped alone, so that a valid character right after it survives;
            // a non-character is skipped whole and gives one replacement.
            i += length ? length : 1;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    if (changed)
        *changed = any;
    return out;
}

bool shown_as_is(const std::string& name)
{
    bool changed = false;
    const std::string valid = valid_utf8(name, true, &changed);
    if (changed)
        return false;
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const auto c = static_cast<unsigned char>(valid[i]);
        const auto next = i + 1 < valid.size() ? static_cast<unsigned char>(valid[i + 1]) : 0;
        // The text is valid by now, so C2 can only be a lead byte, and C2 80 to C2 9F are the C1
        // controls.
        if (c < 0x20 || c == 0x7F || (c == 0xC2 && next >= 0x80 && next <= 0x9F))
            return false;
    }
    return true;
}

std::string shown_text(const std::string& text)
{
    // Asked once with a plain letter: a size other than 0 shows that this system converts names
    // from a code page.
    static const bool code_page = name_as_utf8("a", 1, nullptr, 0) != 0;
    std::string out;
    out.reserve(text.size());
    auto escape = [&](unsigned char c) {
        static const char digits[] = "0123456789abcdef";
        out += "\\x";
        out += digits[c >> 4];
        out += digits[c & 15];
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            escape(c);
            ++i;
            continue;
        }
        if (code_page) {
            out += char(c);
            ++i;
            continue;
        }
        // Doubled so that a name really holding the characters \x0a can't be taken for an escaped
        // line end.
        if (c == '\\') {
            out += "\\\\";
            ++i;
            continue;
        }
        char32_t value = 0;
        const std::size_t length = sequence_at(text, i, value);
        // A C1 control is a valid sequence but is escaped byte by byte: C2 85 becomes \xc2\x85.
        if (length == 0 || (value >= 0x80 && value <= 0x9F)) {
            for (std::size_t k = 0; k < (length ? length : 1); ++k)
                escape(static_cast<unsigned char>(text[i + k]));
            i += length ? length : 1;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    return out;
}

std::string hex_bytes(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string markup_text(const std::string& text, bool for_xml)
{
    std::string out;
    // Non-characters are replaced for HTML too; for_xml only decides how the apostrophe is
    // written.
    const std::string valid = valid_utf8(text, true);
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const char ch = valid[i];
        const auto byte = static_cast<unsigned char>(ch);
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += for_xml ? "'" : "&#39;";
            break;
        default:
            // Controls: C0 but line end and tab, DEL, and C1 (C2 80 to C2 9F).
            if (byte == 0xC2 && i + 1 < valid.size() &&
                static_cast<unsigned char>(valid[i + 1]) <= 0x9F &&
                static_cast<unsigned char>(valid[i + 1]) >= 0x80) {
                // One '?' stands for both bytes of the control, so the second is stepped over;
                // left in, it would be a lone continuation byte.
                out += '?';
                ++i;
            } else {
                out += (byte < 0x20 && ch != '\n' && ch != '\t') || byte == 0x7F ? '?' : ch;
            }
        }
    }
    return out;
}
