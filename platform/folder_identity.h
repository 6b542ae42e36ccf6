#pragma once
// Which folders a path lies in, told by what the folders are, not by how they are named.
#include <string>
#include <vector>

#include "platform/fs.h"

namespace platform {

// The identities (volume and file number) of path and of every folder above it, nearest
// first, on the path as the system resolves it: every link on the way followed, so a link
// or junction, another drive's alias of a folder, another letter case or a short name all
// lead to the same identities. A part at the path's end that does not exist yet is passed
// over; empty when nothing of it can be found.
std::vector<FileIdentity> FolderChain(const std::string& path);

// Whether a chain passes through folder: its path is folder or lies somewhere below it.
bool PassesThrough(const std::vector<FileIdentity>& chain, const FileIdentity& folder);

}  // namespace platform
