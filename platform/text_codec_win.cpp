#include <windows.h>

#include "platform/text_codec.h"
#include "platform/wide_win.h"

namespace platform {
namespace {

std::string ToCodePage(const std::wstring& wide, UINT codePage, BOOL* usedDefault) {
    if (wide.empty()) return std::string();
    const int length = static_cast<int>(wide.size());
    const int bytes = WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, "?", usedDefault);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), length, out.data(), bytes, "?", nullptr);
    return out;
}

bool IsValidUtf8(const std::string& text) {
    return text.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                               static_cast<int>(text.size()), nullptr, 0) > 0;
}

}  // namespace

std::optional<std::string> Utf8ToCp936(const std::string& utf8) {
    if (!IsValidUtf8(utf8)) return std::nullopt;
    BOOL usedDefault = FALSE;
    std::string gbk = ToCodePage(ToWide(utf8), 936, &usedDefault);
    if (usedDefault) return std::nullopt;
    return gbk;
}

std::string Cp936ToUtf8(const std::string& gbk) {
    if (gbk.empty()) return std::string();
    const int length = static_cast<int>(gbk.size());
    const int count = MultiByteToWideChar(936, 0, gbk.data(), length, nullptr, 0);
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(936, 0, gbk.data(), length, wide.data(), count);
    return FromWide(wide);
}

std::string Utf8ToSystemCodePage(const std::string& utf8) { return ToCodePage(ToWide(utf8), CP_ACP, nullptr); }

}  // namespace platform
