#pragma once
// The one worker thread of a batch: the window's thread stays free to draw and answer.
#include <windows.h>

#include <functional>

class CBatchThread {
public:
    CBatchThread() = default;
    ~CBatchThread() { Join(); }
    CBatchThread(const CBatchThread&) = delete;
    CBatchThread& operator=(const CBatchThread&) = delete;

    // Runs work on a new thread and posts doneMessage to window when it has returned;
    // false when a batch already runs or no thread can be made.
    bool Start(std::function<void()> work, HWND window, UINT doneMessage);
    bool Running() const { return m_hThread != nullptr; }
    // Waits for the thread to end; called once its done message has arrived.
    void Join();

private:
    static DWORD WINAPI Run(LPVOID parameter);

    std::function<void()> m_work;
    HWND m_hWindow = nullptr;
    UINT m_nDoneMessage = 0;
    HANDLE m_hThread = nullptr;
};
