#pragma once
// What the tool was asked to do, parsed from its arguments, and the help that tells how.
#include <string>
#include <vector>

enum class Action { Encrypt, Decrypt, Tag, Help, Version, Invalid };

struct CommandLine {
    Action action = Action::Invalid;
    // Help: the command it is about (Help itself: every command). Invalid: the command whose
    // arguments were refused, so the error can point at its help (Help: no known command).
    Action topic = Action::Help;
    bool passwordFromStdin = false;
    bool strong = false;   // encrypt: the strong container
    std::string logName;   // empty: no logs
    std::vector<std::string> paths;
    std::string error;     // why the arguments were refused
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage of every command (topic Help), or the help of one.
std::string HelpText(Action topic);
// The command that shows a topic's help, for the line after a usage error.
std::string HelpCommand(Action topic);
