#pragma once
// What the tool was asked to do, parsed from its arguments.
#include <string>
#include <vector>

enum class Action { Encrypt, Decrypt, Tag, Help, Version, Invalid };

struct CommandLine {
    Action action = Action::Invalid;
    bool passwordFromStdin = false;
    bool strong = false;   // encrypt: the strong container
    std::string logName;   // empty: no logs
    std::vector<std::string> paths;
    std::string error;     // why the arguments were refused
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);
const char* UsageText();
