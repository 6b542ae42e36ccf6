#pragma once
// The desktop program, started as a process of its own and driven from outside as a user
// would: its buttons, the system's file and folder dialogs, the password dialog, its lists.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

class CDesktopProgram {
public:
    using Lines = std::vector<std::string>;

    // Starts exe (a Windows path) in folder, with arguments (already quoted) when given. With a
    // status hook (the DLL of status_hook.cpp), every status text is written down in the file
    // named by OSTRILAN_STATUS_LOG as well.
    CDesktopProgram(const std::string& exe, const std::string& folder, const std::string& statusHook = "",
                    const std::string& arguments = "");
    ~CDesktopProgram();
    CDesktopProgram(const CDesktopProgram&) = delete;
    CDesktopProgram& operator=(const CDesktopProgram&) = delete;

    bool Ready() const { return m_strProblem.empty(); }
    const std::string& Problem() const { return m_strProblem; }
    HWND Main() const { return m_main; }
    DWORD Pid() const { return m_process.dwProcessId; }
    HANDLE Process() const { return m_process.hProcess; }
    bool Exited() const;
    bool Running() const;

    void Press(int button) const;
    HWND WaitForDialog() const;
    std::string Status() const;
    Lines Successes() const;
    Lines Failures() const;
    int SuccessExtent() const;
    // The batch bar: files done, or thousandths of a long file's bytes while it is sealed.
    int BarPosition() const;
    int BarRange() const;

    // Types a name into the open or save dialog and confirms it. With a folder, the dialog
    // goes there first, as the names of a multi-selection are taken in the folder shown.
    bool PickName(const std::string& name, const std::string& folder = "") const;
    // Several names of one folder in the open dialog.
    bool PickFiles(const std::string& folder, const Lines& names) const;
    // The folder browser takes its selection as a path in the program's own memory.
    bool PickFolder(const std::string& folder) const;
    // The password dialog, typed into (twice when repeat is set) and left open.
    HWND TypePassword(const std::string& password, bool repeat) const;
    // The same, confirmed; true once the dialog has closed.
    bool EnterPassword(const std::string& password, bool repeat) const;
    // Back from whatever the window's thread was handling: a batch the password started runs.
    void Settle() const;
    // The batch thread works ("停止" is on while it does).
    bool BatchRunning() const;
    // Waits, as long as the bar moves, until the batch has ended with the status `closing`;
    // a failure tells how far the bar got (of `files` when given) and the status it stopped at.
    testing::AssertionResult WaitForBatchEnd(const std::string& closing, int files = 0) const;
    // Closes every message box until the status shows `closing`; returns the messages seen.
    Lines RunToEnd(const std::string& closing) const;

private:
    void AddStatusHook(const std::string& statusHook);

    PROCESS_INFORMATION m_process = {};
    HWND m_main = nullptr;
    HMODULE m_hookModule = nullptr;
    HHOOK m_hook = nullptr;
    std::string m_strProblem;
};
