/*
 * Keeps the registry entries of the table, each a key with the menu's values and a command subkey
 * with the line to run. Create() removes them all on the first failure, while Exists() judges by
 * the first entry alone.
 */
#include "app/explorer_menu.h"

#include <windows.h>

#include <shlwapi.h>

#include <string>

#include "fw/registry_key.h"
#include "platform/system.h"
#include "platform/wide_win.h"

namespace explorer_menu {

namespace {

struct Entry {
    const char* key;    // under HKEY_CURRENT_USER
    const char* verb;   // the menu's text
    const char* option;
};

const Entry ENTRIES[] = {
    {"Software\\Classes\\*\\shell\\Ostrilan.Encrypt", "用大文件加密加密", "/encrypt"},
    {"Software\\Classes\\*\\shell\\Ostrilan.Decrypt", "用大文件加密解密", "/decrypt"},
    {"Software\\Classes\\Directory\\shell\\Ostrilan.Encrypt", "用大文件加密加密", "/encrypt"},
    {"Software\\Classes\\Directory\\shell\\Ostrilan.Decrypt", "用大文件加密解密", "/decrypt"},
};

bool Write(const Entry& entry, const std::string& program) {
    CRegistryKey key(HKEY_CURRENT_USER);
    if (!key.OpenOrCreate(entry.key) || !key.WriteString("MUIVerb", entry.verb) ||
        !key.WriteString("Icon", "\"" + program + "\",0") ||
        // Without it Explorer offers the entry for at most 15 selected items.
        !key.WriteString("MultiSelectModel", "Player"))
        return false;
    CRegistryKey command(HKEY_CURRENT_USER);
    // The quotes keep paths with spaces whole: for C:\My Apps\Ostrilan.exe the command reads
    // "C:\My Apps\Ostrilan.exe" /encrypt "%1", where Explorer puts the selected path.
    return command.OpenOrCreate(std::string(entry.key) + "\\command") &&
           command.WriteString("", "\"" + program + "\" " + entry.option + " \"%1\"");
}

// Takes the command subkey along. A key that is not there counts as deleted, so Remove() can
// follow a Create() that stopped halfway.
bool Delete(const Entry& entry) {
    const LSTATUS status = SHDeleteKeyW(HKEY_CURRENT_USER, platform::ToWide(entry.key).c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

}  // namespace

bool Exists() {
    HKEY key = nullptr;
    const std::wstring path = platform::ToWide(std::string(ENTRIES[0].key) + "\\command");
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

bool Create() {
    const std::string program = platform::ProgramPath();
    if (program.empty()) return false;
    for (const Entry& entry : ENTRIES)
        if (!Write(entry, program)) {
            Remove();
            return false;
        }
    return true;
}

bool Remove() {
    bool removed = true;
    // Delete() stands left of the &&, so a failed entry does not keep the later ones from being
    // tried.
    for (const Entry& entry : ENTRIES) removed = Delete(entry) && removed;
    return removed;
}

}  // namespace explorer_menu
