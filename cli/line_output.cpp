#include "cli/line_output.h"

#include "cli/console.h"

namespace {

bool IsControlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The lead byte of U+0080-U+009F, which a terminal may take as a command too.
bool StartsUtf8Control(const std::string& text, size_t i) {
    return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
           (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
}

void AppendHex(std::string& out, unsigned char c) {
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 15];
}

}  // namespace

std::string EscapeControls(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (IsControlByte(c)) {
            AppendHex(out, c);
        } else if (StartsUtf8Control(text, i)) {
            AppendHex(out, c);
            AppendHex(out, static_cast<unsigned char>(text[++i]));
        } else {
            out += text[i];
        }
    }
    return out;
}

void PrintLine(std::FILE* stream, const std::string& text) {
    // The line and its end in one piece, so lines of two streams never interleave mid-line.
    PutText(stream, EscapeControls(text) + "\n");
    std::fflush(stream);
}

void PrintError(const std::string& text) { PrintLine(stderr, "ostrilan: " + text); }
