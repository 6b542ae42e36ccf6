/*
 * Makes or removes one folder per call, with paths passed through platform::FileSystemPath;
 * removal needs an empty folder.
 */
#include <windows.h>

#include "platform/wide_win.h"
#include "tests/support/name_tree.h"

bool MakeOneFolder(const std::string& path) {
    return CreateDirectoryW(platform::FileSystemPath(path).c_str(), nullptr) != 0;
}

bool RemoveOneFolder(const std::string& path) { return RemoveDirectoryW(platform::FileSystemPath(path).c_str()) != 0; }
