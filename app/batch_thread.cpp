/*
 * Carries one batch at a time; the thread handle doubles as the running flag, so Running() stays
 * true after the work returns, until Join() clears it.
 */
#include "app/batch_thread.h"

#include <utility>

bool CBatchThread::Start(std::function<void()> work, HWND window, UINT doneMessage) {
    if (Running()) return false;
    m_work = std::move(work);
    m_hWindow = window;
    m_nDoneMessage = doneMessage;
    m_hThread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    return m_hThread != nullptr;
}

DWORD WINAPI CBatchThread::Run(LPVOID parameter) {
    auto* self = static_cast<CBatchThread*>(parameter);
    self->m_work();
    // Posted, not sent: the thread ends without waiting for the window.
    PostMessageW(self->m_hWindow, self->m_nDoneMessage, 0, 0);
    return 0;
}

void CBatchThread::Join() {
    if (m_hThread == nullptr) return;
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_work = nullptr;
}
