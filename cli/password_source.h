#pragma once
// The batch's password: typed on the terminal with the password dialog's checks,
// or one line of standard input.
#include <string>

#include "jobs/password_rule.h"

struct PasswordAnswer {
    bool accepted = false;
    std::string password;
    std::string refusal;   // the message for a refused password
};

// The password rule on the entries (in PWD_EXISTING the repeat is not looked at).
PasswordAnswer CheckPassword(PasswordMode mode, const std::string& first, const std::string& repeat);

// From a terminal only, unless fromStdin: a standard input that is not one is refused
// before anything is read, so a password meant for a prompt is never taken from a pipe.
PasswordAnswer AskPassword(PasswordMode mode, bool fromStdin);
