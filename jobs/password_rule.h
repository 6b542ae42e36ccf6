#pragma once
// The checks of an entered password, the same in the password dialog and the command-line tool.
#include <string>

// Encrypting: the password is typed twice. Decrypting: once.
enum PasswordMode { PWD_NEW = 1, PWD_EXISTING = 2 };

// The message that refuses a UTF-8 password, empty when it is accepted. In this order: in
// PWD_NEW the two entries differ (byte for byte); the password is empty; it has a character
// with no code-page-936 form, so its tag would not be the same on every platform.
std::string PasswordRefusal(PasswordMode mode, const std::string& password, const std::string& repeat);
