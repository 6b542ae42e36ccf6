#include <iconv.h>

#include <cerrno>

#include "platform/text_codec.h"

namespace platform {
namespace {

// One conversion descriptor for one call: iconv keeps shift state in it.
class CIconv {
public:
    CIconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~CIconv() {
        if (Valid()) iconv_close(m_cd);
    }
    CIconv(const CIconv&) = delete;
    CIconv& operator=(const CIconv&) = delete;

    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`; a sequence it cannot take is replaced by `replacement` (one
    // input byte skipped) or, with no replacement, fails the whole call.
    std::optional<std::string> Convert(const std::string& in, const char* replacement) {
        if (!Valid()) return std::nullopt;
        std::string out;
        char buffer[4096];
        char* source = const_cast<char*>(in.data());
        size_t left = in.size();
        while (left > 0) {
            char* target = buffer;
            size_t room = sizeof(buffer);
            const size_t done = iconv(m_cd, &source, &left, &target, &room);
            out.append(buffer, static_cast<size_t>(target - buffer));
            if (done != static_cast<size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            if (replacement == nullptr) return std::nullopt;
            out += replacement;
            ++source;
            --left;
        }
        return out;
    }

private:
    iconv_t m_cd;
};

}  // namespace

std::optional<std::string> Utf8ToCp936(const std::string& utf8) {
    return CIconv("CP936", "UTF-8").Convert(utf8, nullptr);
}

std::string Cp936ToUtf8(const std::string& gbk) {
    return CIconv("UTF-8", "CP936").Convert(gbk, "\xEF\xBF\xBD").value_or(std::string());
}

std::string Utf8ToSystemCodePage(const std::string& utf8) { return utf8; }

std::optional<std::string> SystemCodePageToUtf8(const std::string& bytes) { return bytes; }

}  // namespace platform
