#pragma once
// One line of standard input, its line end removed and nothing else.
#include <string>

// False at the end of input before any character.
bool ReadStdinLine(std::string& line);
// Removes a trailing LF or CR LF.
void RemoveLineEnd(std::string& line);
