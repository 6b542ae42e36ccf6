/*
 * Arguments, output and input pass through here byte for byte, unconverted.
 */
#include "cli/console.h"

#include "cli/line_input.h"

std::vector<std::string> ToolArguments(int argc, char** argv) {
    // With argc 0 the range from argv + 1 to argv would run backwards.
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void PutText(std::FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

InputLine ReadInputLine(std::string& line) { return ReadStdinLine(line) ? InputLine::Text : InputLine::End; }
