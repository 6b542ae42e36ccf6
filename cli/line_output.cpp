#include "cli/line_output.h"

#include "cli/console.h"

void PrintLine(std::FILE* stream, const std::string& text) {
    PutText(stream, text);
    std::fputc('\n', stream);
    std::fflush(stream);
}
