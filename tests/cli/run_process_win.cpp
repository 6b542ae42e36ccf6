/*
 * Runs a program to its end on Windows with files as its three standard streams. The input is
 * written to a scratch file, the child inherits handles to the three files, and its output is read
 * after it has exited and those handles are closed. Output bytes are converted from the system
 * code page to UTF-8, so callers compare one encoding on either platform.
 */
#include <windows.h>

#include "platform/fs.h"
#include "platform/text_codec.h"
#include "platform/wide_win.h"
#include "tests/cli/run_process.h"
#include "tests/support/test_files.h"

namespace {

// One inheritable handle, closed by its owner.
class CStreamFile {
public:
    // The handle must be marked inheritable here, or the child could not use it as a standard
    // stream.
    CStreamFile(const std::string& path, bool forWriting) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        m_handle = CreateFileW(platform::FileSystemPath(path).c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, &inherit,
                               forWriting ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~CStreamFile() {
        if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
    }
    CStreamFile(const CStreamFile&) = delete;
    CStreamFile& operator=(const CStreamFile&) = delete;
    HANDLE Handle() const { return m_handle; }

private:
    HANDLE m_handle;
};

std::string FromSystemCodePage(const std::string& bytes) {
    // MultiByteToWideChar fails on a length of zero, so empty output returns early.
    if (bytes.empty()) return std::string();
    const int length = static_cast<int>(bytes.size());
    // The first call, without a buffer, returns the number of wide characters needed; the second
    // fills them in.
    std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, wide.data(), static_cast<int>(wide.size()));
    return platform::FromWide(wide);
}

}  // namespace

ProcessResult RunProcessOnBytes(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                                const std::string& scratchFolder) {
    const std::string in = platform::JoinPath(scratchFolder, "stdin"), out = platform::JoinPath(scratchFolder, "stdout"),
                      err = platform::JoinPath(scratchFolder, "stderr");
    WriteText(in, input);
    ProcessResult result;
    {
        // The inner block closes these handles before the output files are opened for reading
        // below.
        CStreamFile inFile(in, false), outFile(out, true), errFile(err, true);
        std::string commandLine = "\"" + program + "\"";
        // Quotes keep an argument with blanks whole, and an empty one present: "a b" stays one
        // argument.
        for (const std::string& arg : args) commandLine += " \"" + arg + "\"";
        std::wstring wideCommandLine = platform::ToWide(commandLine);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = inFile.Handle();
        startup.hStdOutput = outFile.Handle();
        startup.hStdError = errFile.Handle();
        PROCESS_INFORMATION process{};
        // The command line is passed as a writable buffer, since CreateProcessW may modify it.
        // Inheritance must be TRUE for the stream handles to reach the child.
        if (CreateProcessW(platform::ToWide(program).c_str(), &wideCommandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                           &process)) {
            WaitForSingleObject(process.hProcess, INFINITE);
            DWORD code = 0;
            if (GetExitCodeProcess(process.hProcess, &code)) result.exitCode = static_cast<int>(code);
            // The child's handle was this one's: they share the file's position.
            LARGE_INTEGER position{};
            // Moving by zero from the current position changes nothing and yields the offset the
            // child reached.
            if (SetFilePointerEx(inFile.Handle(), LARGE_INTEGER{}, &position, FILE_CURRENT))
                result.inputRead = position.QuadPart;
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
    const Bytes outBytes = ReadBytes(out), errBytes = ReadBytes(err);
    // A pipe or a file gets the system code page; the tests compare UTF-8.
    result.out = FromSystemCodePage(std::string(outBytes.begin(), outBytes.end()));
    result.err = FromSystemCodePage(std::string(errBytes.begin(), errBytes.end()));
    return result;
}

// The round trip applies the same loss to an expected text that real output suffers.
std::string AsStreamsShow(const std::string& text) { return FromSystemCodePage(platform::Utf8ToSystemCodePage(text)); }
