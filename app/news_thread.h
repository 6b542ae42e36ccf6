#pragma once
// One news fetch at a time, on a thread of its own: a slow or hostile server delays the
// notice, never the window. The result reaches the window as a message.
#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "news/news_fetch.h"

const UINT WM_NEWS_FETCHED = WM_APP + 1;

class CNewsThread {
public:
    CNewsThread() = default;
    ~CNewsThread() { Abandon(); }
    CNewsThread(const CNewsThread&) = delete;
    CNewsThread& operator=(const CNewsThread&) = delete;

    // Starts a fetch that posts WM_NEWS_FETCHED to window when it ends; false while one runs.
    bool Start(const std::string& url, HWND window);
    // The finished fetch, taken by the window when the message arrives.
    NewsFetch TakeResult();
    bool Running() const { return m_bRunning; }
    // A fetch still running is left to end on its own; it tells no one.
    void Abandon();

private:
    struct Shared {
        std::mutex lock;
        HWND window = nullptr;
        std::string url;
        NewsFetch result{NEWS_FETCHED, std::string()};
    };
    static DWORD WINAPI Run(LPVOID parameter);

    std::shared_ptr<Shared> m_shared;
    HANDLE m_hThread = nullptr;
    std::atomic<bool> m_bRunning{false};
};
