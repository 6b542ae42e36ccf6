#pragma once
// Explorer's right-click entries "用大文件加密加密" and "用大文件加密解密" for files and folders,
// under the user's own classes (no administrator, no shell extension), running this program
// with /encrypt or /decrypt and the selection. The installer writes the same entries.
namespace explorer_menu {

bool Exists();
// The entries, pointing at the running program; false when one could not be written.
bool Create();
bool Remove();

}  // namespace explorer_menu
