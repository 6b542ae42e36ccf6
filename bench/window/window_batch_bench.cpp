// Times the desktop program's folder batch beside the command-line tool's on folders of the
// same small files, encrypting and decrypting, and asks the window every 20 ms meanwhile:
// prints each time, the window/tool ratio and the window's slowest answer (its start included).
//   window_batch_bench [--files N] [--bytes B] [--runs R] [--only encrypt|decrypt] [--picker]
// --picker: the folder is picked in the folder browser, not named on the command line.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "platform/wide_win.h"
#include "res/resource.h"
#include "tests/gui/desktop_program.h"
#include "tests/gui/gui_driver.h"
#include "tests/support/test_files.h"
#include "tests/support/wine_path.h"

namespace {

const char PASSWORD[] = "Ost7pass";

// The counter starts at an arbitrary point, so only the difference of two calls means anything.
double Seconds() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Every tenth file in a subfolder, as a folder batch mostly meets one.
void MakeFiles(const std::string& folder, int files, size_t bytes) {
    // With 1000 files, 100 go into the subfolder: f00000, f00010 and so on. The subfolder is made
    // even for a single file, and main counts on its line in the success list.
    const std::string sub = platform::JoinPath(folder, "sub");
    CreateDirectoryW(platform::ToWide(sub).c_str(), nullptr);
    for (int i = 0; i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "f%05d.bin", i);
        // The seed depends only on the file's number, so the tool's folder and the window's folder
        // are filled from the same seeds.
        WriteBytes(platform::JoinPath(i % 10 == 0 ? sub : folder, name), RandomBytes(bytes, static_cast<uint32_t>(i + 1)));
    }
}

// The tool over the folder, its password on standard input, its lines to nowhere; seconds, or -1.
double RunTool(const std::string& verb, const std::string& folder) {
    // TRUE makes the handles inheritable, which the child needs to use them as its standard
    // streams.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return -1;
    // The child must not inherit the writing end. If it held a copy, its own input would never
    // come to an end, even after this side has closed the pipe.
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nowhere = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = nowhere;
    startup.hStdError = nowhere;
    // A wstring and not a constant, because CreateProcessW may write into the command line it is
    // given. Both paths are quoted so that spaces do not split them.
    std::wstring command =
        platform::ToWide("\"" + WindowsPath(OSTRILAN_CLI_EXE) + "\" " + verb + " --password-stdin \"" + folder + "\"");
    PROCESS_INFORMATION process = {};
    const double start = Seconds();
    const bool started =
        CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    // The child has its own copies by now. Keeping the reading end open here would hide it if the
    // child ended early: the write below would not fail.
    CloseHandle(readEnd);
    CloseHandle(nowhere);
    if (!started) {
        CloseHandle(writeEnd);
        return -1;
    }
    // The newline ends the line that --password-stdin reads; closing the pipe afterwards gives the
    // tool the end of its input.
    const std::string line = std::string(PASSWORD) + "\n";
    DWORD written = 0;
    WriteFile(writeEnd, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(writeEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
    const double seconds = Seconds() - start;
    // Starts as a failure, so an exit code that cannot be read is not taken for success.
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code == 0 ? seconds : -1;
}

// Sends WM_NULL to the window every 20 ms until stopped; keeps the slowest answer and when it came.
class CAnswerProbe {
public:
    // The thread starts asking right here, and the times of SlowestAt count from this moment.
    explicit CAnswerProbe(HWND window) : m_window(window), m_start(Seconds()), m_thread([this] { Run(); }) {}
    // RunWindow has several early returns after the probe is made. Each passes through here, and a
    // std::thread destroyed while still joinable would end the program.
    ~CAnswerProbe() { Stop(); }
    // May be called twice, as happens when RunWindow stops the probe and the destructor follows:
    // the second call finds nothing to join. It can wait for an unanswered question, up to 5 s,
    // and the pause after it.
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    // The three results are plain fields written by the thread, so read them only after Stop has
    // joined it.
    double SlowestMs() const { return m_slowestMs; }
    double SlowestAt() const { return m_slowestAt; }
    int Asked() const { return m_asked; }

private:
    void Run() {
        while (!m_stop) {
            const double asked = Seconds();
            DWORD_PTR ignored = 0;
            // WM_NULL asks for nothing, so the time is how long the window's thread took to get to
            // its messages. A return of 0, by time-out or another failure, is counted as the full
            // 5000 ms.
            const bool answered = SendMessageTimeoutW(m_window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored) != 0;
            const double ms = answered ? (Seconds() - asked) * 1000 : 5000;
            ++m_asked;
            if (ms > m_slowestMs) {
                m_slowestMs = ms;
                // The moment the question was sent, not when the answer came, so it marks the
                // start of the stall.
                m_slowestAt = asked - m_start;
            }
            // The pause follows the answer: a window that takes 100 ms is asked about every 120
            // ms.
            Sleep(20);
        }
    }

    HWND m_window;
    double m_start;
    std::atomic<bool> m_stop{false};
    double m_slowestMs = 0, m_slowestAt = 0;
    int m_asked = 0;
    // Declared last because members are initialised in the order of their declaration, and Run
    // uses all the others as soon as the thread starts.
    std::thread m_thread;
};

// The times stay at -1 when RunWindow returns early, and main reads a negative time as a failed
// run.
struct WindowRun {
    double seconds = -1;       // from the password's OK to the closing text
    double afterYes = -1;      // from 是 to the closing text
    double slowestMs = 0, slowestAt = 0;
    int lines = 0;  // of the success list: each file's and the subfolder's
};

// The program started on the folder from its command line, driven to the end of the batch.
WindowRun RunWindow(const std::string& verb, const std::string& folder, int files, const char* closing, bool picker) {
    WindowRun run;
    // For encrypting the folder D the program is started with /encrypt "D". With --picker it gets
    // no arguments, and the folder is chosen through the button below.
    CDesktopProgram program(WindowsPath(OSTRILAN_EXE), folder, "", picker ? "" : "/" + verb + " \"" + folder + "\"");
    if (!program.Ready()) {
        std::fprintf(stderr, "%s\n", program.Problem().c_str());
        return run;
    }
    if (picker) {
        program.Press(verb == "encrypt" ? IDC_ENCRYPT_FOLDER : IDC_DECRYPT_FOLDER);
        if (!program.PickFolder(folder)) return run;
    }
    HWND password = program.TypePassword(PASSWORD, verb == "encrypt");
    if (password == nullptr) return run;
    // Started before OK is clicked, so that the window's answers during the start of the batch are
    // measured too.
    CAnswerProbe probe(program.Main());
    const double start = Seconds();
    gui::Click(password, IDOK);
    if (!gui::WaitGone(password)) return run;
    double yes = start;
    // The program's question is expected only above 10 files, and this number has to agree with
    // the program, or the wait here is for a dialog that does not come. With 10 files or fewer,
    // yes stays at start and both times are equal.
    if (files > 10) {
        HWND question = program.WaitForDialog();
        if (question == nullptr) return run;
        gui::Click(question, IDYES);
        yes = Seconds();
    }
    // Waits as long as the bar moves.
    int lastPos = -1;
    // The limit is on standing still, not on the total time: each new position starts the 60 s
    // again, so a slow batch may run as long as it advances.
    double lastMove = Seconds();
    // Needs both signs, the closing text and the end of the batch; either one alone does not
    // finish the wait.
    while (!(program.Status() == closing && !program.BatchRunning())) {
        // The message carries no pointers, so it can be sent to a control of another process.
        const int pos = static_cast<int>(SendMessageW(GetDlgItem(program.Main(), IDC_BATCH_PROGRESS), PBM_GETPOS, 0, 0));
        if (pos != lastPos) {
            lastPos = pos;
            lastMove = Seconds();
        } else if (Seconds() - lastMove > 60) {
            std::fprintf(stderr, "the batch stopped moving at %d of %d files\n", pos, files);
            return run;
        }
        Sleep(20);
    }
    // Taken before the probe is stopped, because Stop may wait for its last question. The end is
    // found by asking every 20 ms, so it can be late by about that much.
    const double end = Seconds();
    probe.Stop();
    run.seconds = end - start;
    run.afterYes = end - yes;
    run.slowestMs = probe.SlowestMs();
    run.slowestAt = probe.SlowestAt();
    run.lines = static_cast<int>(program.Successes().size());
    return run;
}

// Gives 0 for no values, which happens when every run of a verb failed.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int files = 1000, runs = 3;
    size_t bytes = 1024;
    std::string only;
    bool picker = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // The last word has no successor, so it gets an empty string and nothing is read past the
        // arguments. Options with a value step over it at the end of the loop; --picker skips that
        // step.
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (option == "--picker") {
            picker = true;
            continue;
        }
        if (option == "--files") files = std::atoi(value);
        else if (option == "--bytes") bytes = static_cast<size_t>(std::atol(value));
        else if (option == "--runs") runs = std::atoi(value);
        else if (option == "--only") only = value;
        else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
        ++i;
    }
    std::printf("%d files of %zu bytes, %d runs\n", files, bytes, runs);
    double slowestMs = 0;
    bool failed = false;
    for (const char* verb : {"encrypt", "decrypt"}) {
        if (!only.empty() && only != verb) continue;
        // Compared byte for byte with the window's status text, so it must match what the program
        // shows at the end.
        const char* closing = std::strcmp(verb, "encrypt") == 0 ? "加密完成" : "解密完成";
        std::vector<double> tool, window, afterYes;
        for (int run = 0; run < runs; ++run) {
            // Two new folders for each run, as both programs change the files they work on.
            ScratchDir forTool, forWindow;
            // Each pair starts from plain files: decryption gets them sealed by the tool first.
            MakeFiles(forTool.Path(), files, bytes);
            MakeFiles(forWindow.Path(), files, bytes);
            // The tool seals both folders, so the tool and the window have the same kind of input
            // to decrypt. This time is not measured.
            if (std::strcmp(verb, "decrypt") == 0 &&
                (RunTool("encrypt", forTool.Path()) < 0 || RunTool("encrypt", forWindow.Path()) < 0)) {
                std::fprintf(stderr, "the tool could not seal the folders to decrypt\n");
                return 1;
            }
            const double toolSeconds = RunTool(verb, forTool.Path());
            const WindowRun windowRun = RunWindow(verb, forWindow.Path(), files, closing, picker);
            // One line for each file and one for the subfolder: 1000 files must give 1001 lines.
            // Fewer would mean that the window did less work than the tool.
            if (toolSeconds < 0 || windowRun.seconds < 0 || windowRun.lines != files + 1) {
                std::fprintf(stderr, "%s run %d failed: tool %.2f s, window %.2f s, %d lines\n", verb, run, toolSeconds,
                             windowRun.seconds, windowRun.lines);
                // The run is left out of the medians and the remaining runs go on; the exit code
                // tells of it at the end.
                failed = true;
                continue;
            }
            std::printf("%s run %d: tool %.2f s, window %.2f s (%.2f s after 是), ratio %.2f; slowest answer %.0f ms at %.2f s\n",
                        verb, run, toolSeconds, windowRun.seconds, windowRun.afterYes, windowRun.seconds / toolSeconds,
                        windowRun.slowestMs, windowRun.slowestAt);
            // Shows each run as it ends, even when the output goes to a file or a pipe and would
            // be held back.
            std::fflush(stdout);
            tool.push_back(toolSeconds);
            window.push_back(windowRun.seconds);
            afterYes.push_back(windowRun.afterYes);
            // Kept over both verbs, unlike the three lists, which start anew with each verb.
            slowestMs = std::max(slowestMs, windowRun.slowestMs);
        }
        std::printf("%s median: tool %.2f s, window %.2f s (%.2f s after 是), window/tool %.2f\n", verb, Median(tool),
                    Median(window), Median(afterYes), Median(window) / Median(tool));
    }
    std::printf("slowest answer of the window over every run: %.0f ms\n", slowestMs);
    return failed ? 1 : 0;
}
