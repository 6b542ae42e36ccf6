/*
 * Turns the parsed arguments into one run and its exit status. Help, version and refused arguments
 * are answered at once; the other commands need an accepted password first. Tag then prints the
 * password's tag, while encrypt and decrypt go through RunBatch, whose jobs report to a view that
 * afterwards supplies the status text and the failure count.
 */
#include "cli/tool.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/line_output.h"
#include "cli/password_source.h"
#include "cli/terminal_view.h"
#include "jobs/crypt_jobs.h"
#include "ostrilan_settings.h"

namespace {

int RunBatch(const CommandLine& command, const std::string& password) {
    // Everything but Encrypt means decrypt here, so RunTool must have dealt with the other actions
    // before.
    const WalkMode mode = command.action == Action::Encrypt ? WALK_ENCRYPT : WALK_DECRYPT;
    CTerminalView view;
    CCryptJobs jobs(view, OSTRILAN_DEFAULT_PASSWORD);
    jobs.SetStrong(command.strong);
    jobs.BeginBatch();
    jobs.RunPaths(command.paths, mode, password);
    jobs.EndBatch(mode);
    if (!jobs.BatchStopped()) PrintLine(stdout, view.StatusText());

    bool logsSaved = true;
    if (!command.logName.empty()) {
        const SaveLogResult saved = jobs.SaveLogs(command.logName);
        logsSaved = saved == SAVE_LOG_OK;
        // The message does not enter the failure list, so logsSaved has to reach the exit status
        // by itself.
        if (!logsSaved) view.ShowMessage(CCryptJobs::SaveLogMessage(saved));
    }
    const bool clean = !jobs.BatchStopped() && view.ListCount(LIST_FAIL) == 0 && logsSaved;
    return clean ? EXIT_DONE : EXIT_FAILURES;
}

}  // namespace

int RunTool(int argc, char** argv) {
    const CommandLine command = ParseCommandLine(ToolArguments(argc, argv));
    switch (command.action) {
    case Action::Invalid:
        PrintError(command.error);
        PrintError("详见 " + HelpCommand(command.topic));
        return EXIT_USAGE;
    case Action::Help:
        PutText(stdout, HelpText(command.topic));
        return EXIT_DONE;
    case Action::Version:
        PrintLine(stdout, std::string("ostrilan ") + OSTRILAN_VERSION);
        return EXIT_DONE;
    default:
        break;
    }

    // Only encryption asks for a repeat at the prompt; Tag and Decrypt take a single entry.
    const PasswordMode mode = command.action == Action::Encrypt ? PWD_NEW : PWD_EXISTING;
    const PasswordAnswer answer = AskPassword(mode, command.passwordFromStdin);
    if (!answer.accepted) {
        PrintError(answer.refusal);
        return EXIT_USAGE;
    }
    if (command.action == Action::Tag) {
        PrintLine(stdout, CCryptJobs::PasswordTag(answer.password));
        return EXIT_DONE;
    }
    return RunBatch(command, answer.password);
}
