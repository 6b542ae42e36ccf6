/*
 * Converts between code-page bytes and UTF-16 and prepares paths for the wide file calls.
 * Conversions in both directions call the system twice, first to learn the length and then to fill
 * a string of that size. Lengths are passed explicitly, so no terminator is counted.
 * FileSystemPath starts from ToWide and adds the long-path prefix where it is needed.
 */
#include <windows.h>

#include "platform/wide_win.h"

namespace platform {

namespace {

// False only where flags ask for an error on a sequence with no character.
bool ConvertToWide(const std::string& bytes, unsigned codePage, DWORD flags, std::wstring& wide) {
    wide.clear();
    // The system call returns 0 for empty input just as for an error, so empty text is accepted
    // before it.
    if (bytes.empty()) return true;
    const int length = static_cast<int>(bytes.size());
    const int count = MultiByteToWideChar(codePage, flags, bytes.data(), length, nullptr, 0);
    if (count == 0) return false;
    wide.resize(static_cast<size_t>(count));
    return MultiByteToWideChar(codePage, flags, bytes.data(), length, wide.data(), count) == count;
}

}  // namespace

std::wstring CodePageToWide(const std::string& bytes, unsigned codePage) {
    std::wstring wide;
    ConvertToWide(bytes, codePage, 0, wide);
    return wide;
}

std::optional<std::wstring> ExactCodePageToWide(const std::string& bytes, unsigned codePage) {
    std::wstring wide;
    if (!ConvertToWide(bytes, codePage, MB_ERR_INVALID_CHARS, wide)) return std::nullopt;
    return wide;
}

std::wstring ToWide(const std::string& utf8) { return CodePageToWide(utf8, CP_UTF8); }

std::string FromWide(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    const int length = static_cast<int>(wide.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

std::string FromWide(const wchar_t* wide) { return wide ? FromWide(std::wstring(wide)) : std::string(); }

namespace {

// Below this length every call takes a plain path; CreateDirectory stops at MAX_PATH - 12.
constexpr size_t SHORT_PATH_LIMIT = MAX_PATH - 12;

// The "\\?\" form takes no "/", "." or ".." and no relative path: the system resolves them first.
std::wstring FullPath(const std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    // The first call's size includes the terminator and a successful second call's length does
    // not, so a result of needed or more means the path did not fit. The path is then used as
    // given.
    if (length == 0 || length >= needed) return path;
    full.resize(length);
    return full;
}

}  // namespace

std::wstring FileSystemPath(const std::string& utf8) {
    const std::wstring path = ToWide(utf8);
    // MAX_PATH is 260, so the limit is 248: a path of 247 units passes unchanged and one of 248 is
    // made full.
    if (path.size() < SHORT_PATH_LIMIT || path.compare(0, 4, L"\\\\?\\") == 0) return path;
    const std::wstring full = FullPath(path);
    const bool drive = full.size() > 2 && full[1] == L':' && full[2] == L'\\';
    const bool device = full.compare(0, 4, L"\\\\.\\") == 0;
    // A device path also begins with two backslashes and has to be ruled out before the share
    // test.
    const bool unc = !device && full.compare(0, 2, L"\\\\") == 0;
    if (drive) return L"\\\\?\\" + full;
    // The two leading backslashes are replaced by the prefix: \\server\share\a becomes
    // \\?\UNC\server\share\a here, while C:\a would become \\?\C:\a above.
    if (unc) return L"\\\\?\\UNC\\" + full.substr(2);
    return path;
}

}  // namespace platform
