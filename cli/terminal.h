#pragma once
// The terminal the tool talks to.
#include <string>

#include "cli/console.h"

// Standard input is a terminal (on Windows a console), where a person can type.
bool InputIsTerminal();

// Shows the prompt on standard error, then reads one line of standard input as ReadInputLine
// does. On a terminal the echo is off before the prompt shows, so nothing typed after it is
// echoed.
InputLine ReadHiddenLine(const char* prompt, std::string& line);
