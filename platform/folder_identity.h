#pragma once
// Whether one path lies in a folder, told by what the folders are, not by how they are named.
#include <string>

namespace platform {

// True when path is folder itself or lies somewhere below it. Folders are compared by
// identity (volume and file number, links followed), so a link or junction, another
// drive's alias of the same folder, another letter case or a short name all count. The
// path is taken as the system resolves it; a part at its end that does not exist yet is
// passed over. False when folder cannot be opened.
bool IsWithinFolder(const std::string& path, const std::string& folder);

}  // namespace platform
