#pragma once
// The terminal the tool talks to.
#include <string>

// Shows the prompt on standard error, then reads one line from standard input with its line
// end (LF or CR LF) removed; false at the end of input before any character. On a terminal
// the echo is off before the prompt shows, so nothing typed after it is echoed.
bool ReadHiddenLine(const char* prompt, std::string& line);
