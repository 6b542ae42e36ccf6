/*
 * Queues works and has a few threads take them in order; the shared state changes under m_mutex,
 * while the works themselves run outside it.
 */
#include "jobs/worker_threads.h"

#include <exception>
#include <utility>

CWorkerThreads::~CWorkerThreads() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bEnding = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads) thread.join();
}

std::future<void> CWorkerThreads::Run(std::function<void()> work, size_t most) {
    std::packaged_task<void()> task(std::move(work));
    std::future<void> done = task.get_future();
    std::unique_lock<std::mutex> lock(m_mutex);
    // Each queued work has a claim on one idle thread, so with one idle and one queued (1 <= 1)
    // another thread is started, if `most` allows.
    if (m_nIdle <= m_queue.size() && m_threads.size() < most) {
        try {
            m_threads.emplace_back([this] { Serve(); });
            ++m_nIdle;
        } catch (const std::exception&) {
            if (m_threads.empty()) return {};
        }
    }
    if (m_threads.empty()) return {};
    m_queue.push_back(std::move(task));
    lock.unlock();
    m_wake.notify_one();
    return done;
}

void CWorkerThreads::Serve() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_bEnding || !m_queue.empty(); });
        // An empty queue here means m_bEnding is set, so works still queued are run before a
        // thread ends.
        if (m_queue.empty()) return;
        std::packaged_task<void()> task = std::move(m_queue.front());
        m_queue.pop_front();
        --m_nIdle;
        lock.unlock();
        task();
        lock.lock();
        ++m_nIdle;
    }
}
