#include <windows.h>

#include "platform/text_codec.h"
#include "platform/wide_win.h"

namespace platform {
namespace {

// No best fit: a character the code page cannot hold becomes "?", never a look-alike.
std::string ToCodePage(const std::wstring& wide, UINT codePage, BOOL* usedDefault) {
    if (wide.empty()) return std::string();
    const int length = static_cast<int>(wide.size());
    const DWORD flags = WC_NO_BEST_FIT_CHARS;
    const int bytes = WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0, "?", usedDefault);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(codePage, flags, wide.data(), length, out.data(), bytes, "?", nullptr);
    return out;
}

// A character outside the basic plane is two UTF-16 units: where it is lost, one "?" stands for it.
std::wstring OneMarkPerLostCharacter(const std::wstring& wide, UINT codePage) {
    std::wstring out;
    for (size_t i = 0; i < wide.size(); ++i) {
        const bool pair = IS_HIGH_SURROGATE(wide[i]) && i + 1 < wide.size() && IS_LOW_SURROGATE(wide[i + 1]);
        if (!pair) {
            out.push_back(wide[i]);
            continue;
        }
        BOOL lost = FALSE;
        ToCodePage(wide.substr(i, 2), codePage, &lost);
        if (lost)
            out.push_back(L'?');
        else
            out.append(wide, i, 2);
        ++i;
    }
    return out;
}

// The code page's user-defined area is private use: its characters differ from system to
// system, and the POSIX converter has none of them.
bool HasPrivateUse(const std::wstring& wide) {
    for (wchar_t c : wide)
        if (c >= 0xE000 && c <= 0xF8FF) return true;
    return false;
}

bool IsValidUtf8(const std::string& text) {
    return text.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                               static_cast<int>(text.size()), nullptr, 0) > 0;
}

}  // namespace

std::optional<std::string> Utf8ToCp936(const std::string& utf8) {
    if (!IsValidUtf8(utf8)) return std::nullopt;
    const std::wstring wide = ToWide(utf8);
    if (HasPrivateUse(wide)) return std::nullopt;
    BOOL usedDefault = FALSE;
    std::string gbk = ToCodePage(wide, 936, &usedDefault);
    // A character with only a look-alike there would not come back as itself.
    if (usedDefault || CodePageToWide(gbk, 936) != wide) return std::nullopt;
    return gbk;
}

std::string Cp936ToUtf8(const std::string& gbk) { return FromWide(CodePageToWide(gbk, 936)); }

std::optional<std::string> SystemCodePageToUtf8(const std::string& bytes) {
    const std::optional<std::wstring> wide = ExactCodePageToWide(bytes, CP_ACP);
    if (!wide) return std::nullopt;
    return FromWide(*wide);
}

std::string Utf8ToSystemCodePage(const std::string& utf8) {
    // A system whose code page is UTF-8 takes the text as it is.
    const UINT codePage = GetACP();
    if (codePage == CP_UTF8) return utf8;
    return ToCodePage(OneMarkPerLostCharacter(ToWide(utf8), codePage), codePage, nullptr);
}

}  // namespace platform
