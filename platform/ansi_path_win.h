#pragma once
// Separators in ANSI paths. In the Chinese code page the second byte of a
// character may be 0x5C, so bytes are walked character by character.
#include <windows.h>

#include <string>

namespace platform::detail {

inline bool IsSeparatorByte(char c) { return c == '\\' || c == '/'; }

// Index of the last separator character, or npos.
inline size_t LastSeparator(const std::string& path) {
    size_t last = std::string::npos;
    for (size_t i = 0; i < path.size(); ++i) {
        if (IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size()) {
            ++i;
        } else if (IsSeparatorByte(path[i])) {
            last = i;
        }
    }
    return last;
}

}  // namespace platform::detail
