#pragma once
// A path of this machine's file system as Windows programs under Wine see it (drive Z:).
#include <string>

inline std::string WindowsPath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}
