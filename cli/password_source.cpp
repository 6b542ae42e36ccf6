#include "cli/password_source.h"

#include <cstdio>

#include "cli/console.h"
#include "cli/terminal.h"
#include "jobs/job_texts.h"

namespace {

std::string AskHidden(const char* prompt) {
    PutText(stderr, prompt);
    std::fflush(stderr);
    std::string line;
    ReadHiddenLine(line);
    return line;
}

}  // namespace

PasswordAnswer CheckPassword(PasswordQuestion question, const std::string& first, const std::string& repeat) {
    PasswordAnswer answer;
    if (question == PasswordQuestion::New && first != repeat)
        answer.refusal = MSG_PASSWORD_MISMATCH;
    else if (first.empty())
        answer.refusal = MSG_PASSWORD_EMPTY;
    else
        answer.password = first;
    answer.accepted = answer.refusal.empty();
    return answer;
}

PasswordAnswer AskPassword(PasswordQuestion question, bool fromStdin) {
    if (fromStdin) {
        std::string line;
        ReadInputLine(line);
        return CheckPassword(PasswordQuestion::Existing, line, line);
    }
    const std::string first = AskHidden(PROMPT_PASSWORD);
    const std::string repeat = question == PasswordQuestion::New ? AskHidden(PROMPT_PASSWORD_AGAIN) : first;
    return CheckPassword(question, first, repeat);
}
