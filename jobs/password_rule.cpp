/*
 * Turns an entered password into its refusal message at the first check that fails: a new password
 * left empty but repeated as "abc" is told as a mismatch.
 */
#include "jobs/password_rule.h"

#include "jobs/job_texts.h"
#include "platform/text_codec.h"

std::string PasswordRefusal(PasswordMode mode, const std::string& password, const std::string& repeat) {
    if (mode == PWD_NEW && password != repeat) return MSG_PASSWORD_MISMATCH;
    if (password.empty()) return MSG_PASSWORD_EMPTY;
    if (!platform::Utf8ToCp936(password)) return MSG_PASSWORD_NO_CODE_PAGE_FORM;
    return std::string();
}
