#include "cli/console.h"

#include <windows.h>
#include <shellapi.h>

#include <io.h>

#include <optional>

#include "cli/line_input.h"
#include "platform/text_codec.h"
#include "platform/wide_win.h"

namespace {

HANDLE FindConsoleOf(std::FILE* stream) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// The console behind a stream, or null when the stream is a pipe or a file. A standard
// stream stays what it is for the whole run, so each is asked once.
HANDLE ConsoleOf(std::FILE* stream) {
    static const HANDLE input = FindConsoleOf(stdin);
    static const HANDLE output = FindConsoleOf(stdout);
    static const HANDLE errors = FindConsoleOf(stderr);
    if (stream == stdin) return input;
    if (stream == stdout) return output;
    if (stream == stderr) return errors;
    return FindConsoleOf(stream);
}

InputLine ReadConsoleLine(HANDLE console, std::string& line) {
    std::wstring wide;
    wchar_t c = 0;
    DWORD read = 0;
    while (ReadConsoleW(console, &c, 1, &read, nullptr) && read == 1) {
        wide.push_back(c);
        if (c == L'\n') break;
    }
    line = platform::FromWide(wide);
    if (line.empty()) return InputLine::End;
    RemoveLineEnd(line);
    return InputLine::Text;
}

}  // namespace

std::vector<std::string> ToolArguments(int, char**) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(platform::FromWide(wide[i]));
    LocalFree(wide);
    return arguments;
}

void PutText(std::FILE* stream, const std::string& text) {
    const HANDLE console = ConsoleOf(stream);
    if (console == nullptr) {
        // In one write: the runtime writes an unbuffered stream (standard error, or any stream
        // on a character device such as NUL) a byte at a time.
        const std::string bytes = platform::Utf8ToSystemCodePage(text);
        std::fflush(stream);
        _write(_fileno(stream), bytes.data(), static_cast<unsigned>(bytes.size()));
        return;
    }
    // What the stream holds goes first, so the order stays.
    std::fflush(stream);
    const std::wstring wide = platform::ToWide(text);
    DWORD written = 0;
    WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

InputLine ReadInputLine(std::string& line) {
    const HANDLE console = ConsoleOf(stdin);
    if (console != nullptr) return ReadConsoleLine(console, line);
    if (!ReadStdinLine(line)) return InputLine::End;
    // A byte the code page has no character for must not become "?": two passwords would share a tag.
    const std::optional<std::string> text = platform::SystemCodePageToUtf8(line);
    line = text.value_or(std::string());
    return text ? InputLine::Text : InputLine::NotText;
}
