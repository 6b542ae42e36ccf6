/*
 * Stores one yes/no choice as a registry DWORD, 1 or 0. Load may create the key too; a failed step
 * or another value than 1 reads as false.
 */
#include "ui/strong_choice.h"

#include "fw/registry_key.h"

namespace {

const char KEY_PATH[] = "Software\\Ostrilan";
const char VALUE_NAME[] = "Strong";

}  // namespace

namespace strong_choice {

bool Load() {
    CRegistryKey key(HKEY_CURRENT_USER);
    DWORD value = 0;
    return key.OpenOrCreate(KEY_PATH) && key.ReadDword(VALUE_NAME, value) && value == 1;
}

bool Save(bool strong) {
    CRegistryKey key(HKEY_CURRENT_USER);
    return key.OpenOrCreate(KEY_PATH) && key.WriteDword(VALUE_NAME, strong ? 1 : 0);
}

}  // namespace strong_choice
