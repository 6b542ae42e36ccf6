#pragma once
// Links to folders, made the way the system's own tools make them.
#include <string>
#include <vector>

enum class FolderLink { Symbolic, Junction };

// The kinds this platform has: symbolic links everywhere, junctions on Windows.
std::vector<FolderLink> FolderLinkKinds();
const char* FolderLinkName(FolderLink kind);
// Makes `link` (which must not exist) point to the folder `target`, an absolute path, and
// checks that it leads there. Empty on success, else the reason.
std::string MakeFolderLink(FolderLink kind, const std::string& target, const std::string& link);
// Why this system cannot make folder links at all (Wine 8 cannot: its CreateSymbolicLinkW
// makes nothing and it refuses mount points); empty where it must be able to.
std::string WhyNoFolderLinks();
