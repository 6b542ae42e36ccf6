#pragma once
// The terminal the tool talks to.
#include <string>

// Reads one line from standard input with its line end (LF or CR LF) removed; false at the
// end of input before any character. On a terminal the typed characters are not echoed.
bool ReadHiddenLine(std::string& line);
