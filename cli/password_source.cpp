#include "cli/password_source.h"

#include "cli/console.h"
#include "cli/terminal.h"
#include "jobs/job_texts.h"

namespace {

std::string AskHidden(const char* prompt) {
    std::string line;
    ReadHiddenLine(prompt, line);
    return line;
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
    if (fromStdin) {
        std::string line;
        ReadInputLine(line);
        return CheckPassword(PWD_EXISTING, line, line);
    }
    const std::string first = AskHidden(PROMPT_PASSWORD);
    const std::string repeat = mode == PWD_NEW ? AskHidden(PROMPT_PASSWORD_AGAIN) : first;
    return CheckPassword(mode, first, repeat);
}
