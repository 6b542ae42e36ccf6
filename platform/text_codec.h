#pragma once
// Text inside the program is UTF-8. These are the conversions to and from the code pages
// that some bytes are fixed in: the password's bytes for the tag (code page 936 on every
// platform), the saved logs (the system code page) and the news text (code page 936).
#include <optional>
#include <string>

namespace platform {

// The UTF-8 text in code page 936 (GBK), or nothing when a character has no exact form
// there (the private-use characters of its user-defined area included: they are not the
// same on every system) or the text is not valid UTF-8. Every platform gives the same bytes.
std::optional<std::string> Utf8ToCp936(const std::string& utf8);
// Code page 936 bytes as UTF-8; a byte sequence with no character becomes U+FFFD.
std::string Cp936ToUtf8(const std::string& gbk);
// The text in the system code page, "?" for each character it cannot hold. On POSIX the
// system's text is UTF-8 already and comes back unchanged.
std::string Utf8ToSystemCodePage(const std::string& utf8);
// Bytes in the system code page (a pipe's text on Windows) as UTF-8, or nothing when a byte
// sequence has no character there; unchanged on POSIX.
std::optional<std::string> SystemCodePageToUtf8(const std::string& bytes);

}  // namespace platform
