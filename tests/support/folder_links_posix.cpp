/*
 * Makes folder links through std::filesystem with symbolic links as the only kind, passing any
 * failure back as text instead of throwing.
 */
#include "tests/support/folder_links.h"

#include <filesystem>

std::vector<FolderLink> FolderLinkKinds() { return {FolderLink::Symbolic}; }

const char* FolderLinkName(FolderLink) { return "symbolic link"; }

std::string MakeFolderLink(FolderLink, const std::string& target, const std::string& link) {
    std::error_code error;
    std::filesystem::create_directory_symlink(target, link, error);
    return error ? error.message() : std::string();
}

std::string WhyNoFolderLinks() { return std::string(); }
