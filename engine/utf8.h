// Text that JSON and XML readers accept whatever a file's name holds: names
// are bytes, which need not be UTF-8.
#pragma once

#include <string>

// text (on Windows converted from the active code page, as names come) with
// each byte that is no part of a valid UTF-8 sequence (a lone or
// missing continuation byte, an overlong form, a surrogate, a value past
// U+10FFFF) made U+FFFD; for XML, U+FFFE and U+FFFF too, which XML does not
// allow. Sets *changed when it changed anything.
std::string valid_utf8(const std::string& text, bool for_xml, bool* changed = nullptr);

// The bytes of text in hexadecimal, two lowercase digits each: the exact name
// of a file whose name valid_utf8 changed.
std::string hex_bytes(const std::string& text);
