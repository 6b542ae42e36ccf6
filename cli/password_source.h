#pragma once
// The batch's password: typed on the terminal with the password dialog's checks,
// or one line of standard input.
#include <string>

enum class PasswordQuestion { New, Existing };   // typed twice, typed once

struct PasswordAnswer {
    bool accepted = false;
    std::string password;
    std::string refusal;   // the message for a refused password
};

// The checks of the password dialog, in its order: a mismatch first, then an empty password.
PasswordAnswer CheckPassword(PasswordQuestion question, const std::string& first, const std::string& repeat);

PasswordAnswer AskPassword(PasswordQuestion question, bool fromStdin);
