#pragma once
// Links to folders, made the way the system's own tools make them.
#include <string>
#include <vector>

enum class FolderLink { Symbolic, Junction };

// The kinds this platform has: symbolic links everywhere, junctions on Windows.
std::vector<FolderLink> FolderLinkKinds();
const char* FolderLinkName(FolderLink kind);
// Makes `link` (which must not exist) point to the folder `target`, an absolute path.
// Empty on success, else the system's reason.
std::string MakeFolderLink(FolderLink kind, const std::string& target, const std::string& link);
