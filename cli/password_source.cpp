/*
 * Gets one password, from standard input or a hidden prompt, as an answer holding either the
 * password or the reason for its refusal. Entries that were read as text end in CheckPassword,
 * which applies the password rule; the other refusals are made before it.
 */
#include "cli/password_source.h"

#include "cli/console.h"
#include "cli/terminal.h"
#include "jobs/job_texts.h"

namespace {

const char MSG_INPUT_NOT_TERMINAL[] = "标准输入不是终端，不能在这里输入密码；从管道或文件读密码请加 --password-stdin";

PasswordAnswer Refused(const std::string& refusal) {
    PasswordAnswer answer;
    answer.refusal = refusal;
    return answer;
}

}  // namespace

PasswordAnswer CheckPassword(PasswordMode mode, const std::string& first, const std::string& repeat) {
    PasswordAnswer answer;
    answer.refusal = PasswordRefusal(mode, first, repeat);
    answer.accepted = answer.refusal.empty();
    if (answer.accepted) answer.password = first;
    return answer;
}

PasswordAnswer AskPassword(PasswordMode mode, bool fromStdin) {
    std::string first;
    if (fromStdin) {
        // Bytes that are no text have no code-page-936 form either.
        if (ReadInputLine(first) == InputLine::NotText) return Refused(MSG_PASSWORD_NO_CODE_PAGE_FORM);
        // A piped password comes once, so whatever the mode it is checked as an existing one.
        return CheckPassword(PWD_EXISTING, first, first);
    }
    if (!InputIsTerminal()) return Refused(MSG_INPUT_NOT_TERMINAL);
    std::string repeat;
    // The && skips the second prompt once the first entry was no text. An ended input goes on to
    // the rule as an empty entry.
    const bool text = ReadHiddenLine(PROMPT_PASSWORD, first) != InputLine::NotText &&
                      (mode != PWD_NEW || ReadHiddenLine(PROMPT_PASSWORD_AGAIN, repeat) != InputLine::NotText);
    if (!text) return Refused(MSG_PASSWORD_NO_CODE_PAGE_FORM);
    return CheckPassword(mode, first, mode == PWD_NEW ? repeat : first);
}
