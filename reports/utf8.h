// Text that JSON and XML readers accept whatever a file's name holds: names
// are bytes, which need not be UTF-8.
#pragma once

#include <string>

// text (on Windows converted from the active code page, as names come) with
// each byte that is no part of a valid UTF-8 sequence (a lone or
// missing continuation byte, an overlong form, a surrogate, a value past
// U+10FFFF) made U+FFFD; for XML and HTML, the non-characters too (U+FDD0 to
// U+FDEF, and U+FFFE and U+FFFF of every plane). Sets *changed when it
// changed anything.
std::string valid_utf8(const std::string& text, bool for_xml, bool* changed = nullptr);

// text for XML or HTML, element or attribute: valid_utf8 of it for XML, the
// markup escaped (&, <, >, ", and ' for HTML), and control characters other
// than line end and tab (C0, which XML 1.0 does not allow, DEL and C1) made
// '?'.
std::string markup_text(const std::string& text, bool for_xml);

// text as a person reads it on a terminal or a page, so that no name can
// start a line, move the cursor, change colours or look like another: each
// byte below 0x20, DEL, each C1 control (UTF-8 C2 80 to C2 9F) and each byte
// that is no part of a valid UTF-8 sequence written as \xhh, and the
// backslash itself as \\. Where the system has names in a code page
// (Windows, which allows no control byte in a name and takes the backslash
// for a separator) only the control bytes below 0x20 and DEL.
std::string shown_text(const std::string& text);

// Whether a page or XML shows name byte for byte: valid UTF-8 with no
// non-character and no control character (C0, the line end and tab among
// them, which XML's attributes and HTML's headings show as spaces; DEL; C1).
// A name that is not gets its bytes beside it, so that it still identifies
// its file.
bool shown_as_is(const std::string& name);

// The bytes of text in hexadecimal, two lowercase digits each: the exact name
// of a file whose name valid_utf8 changed.
std::string hex_bytes(const std::string& text);
