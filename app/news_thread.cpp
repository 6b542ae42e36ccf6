/*
 * Fetches a news text on a worker thread and posts a message once the result can be taken. Window
 * and worker share one heap block, whose mutex guards the window handle and the result. Taking the
 * result and abandoning the fetch both clear that handle. The running flag outlives the worker
 * until one of them resets it, so the next Start is refused until then.
 */
#include "app/news_thread.h"

#include <utility>

bool CNewsThread::Start(const std::string& url, HWND window) {
    if (m_bRunning) return false;
    Abandon();
    m_shared = std::make_shared<Shared>();
    m_shared->window = window;
    m_shared->url = url;
    // The thread holds its own reference: the window may be gone before it ends.
    auto* reference = new std::shared_ptr<Shared>(m_shared);
    m_hThread = CreateThread(nullptr, 0, Run, reference, 0, nullptr);
    if (m_hThread == nullptr) {
        delete reference;
        m_shared.reset();
        return false;
    }
    m_bRunning = true;
    return true;
}

DWORD WINAPI CNewsThread::Run(LPVOID parameter) {
    std::unique_ptr<std::shared_ptr<Shared>> reference(static_cast<std::shared_ptr<Shared>*>(parameter));
    Shared& shared = **reference;
    NewsFetch fetch = FetchNewsText(shared.url);
    std::lock_guard<std::mutex> hold(shared.lock);
    shared.result = std::move(fetch);
    // Posted under the lock, so no message for this fetch is posted once Abandon has returned.
    if (shared.window != nullptr) PostMessageW(shared.window, WM_NEWS_FETCHED, 0, 0);
    return 0;
}

NewsFetch CNewsThread::TakeResult() {
    NewsFetch fetch{NEWS_READ_FAILED, std::string()};
    if (m_shared != nullptr) {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        fetch = std::move(m_shared->result);
    }
    Abandon();
    return fetch;
}

void CNewsThread::Abandon() {
    if (m_shared != nullptr) {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        m_shared->window = nullptr;
    }
    m_shared.reset();
    if (m_hThread != nullptr) CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_bRunning = false;
}
