#pragma once
// Windows only: the one place where UTF-8 text meets the system's UTF-16.
#include <optional>
#include <string>

namespace platform {

std::wstring ToWide(const std::string& utf8);
// Bytes in a Windows code page (CP_UTF8, 936, CP_ACP...) as UTF-16; a byte sequence with no
// character there becomes the code page's stand-in.
std::wstring CodePageToWide(const std::string& bytes, unsigned codePage);
// The same, or nothing when a byte sequence has no character there.
std::optional<std::wstring> ExactCodePageToWide(const std::string& bytes, unsigned codePage);
std::string FromWide(const std::wstring& wide);
std::string FromWide(const wchar_t* wide);
// The path for the wide file calls. A path too long for the plain form is made full (no
// "/", "." or "..", which the long form does not take) and gets the "\\?\" (or
// "\\?\UNC\") prefix; a shorter one, or one with the prefix already, stays as it is.
std::wstring FileSystemPath(const std::string& utf8);

}  // namespace platform
