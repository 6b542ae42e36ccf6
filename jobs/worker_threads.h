#pragma once
// Threads kept for the works of one batch: a thread is started the first time a work finds
// none free, and serves later works until the batch ends, so a file in flight costs no
// thread's start.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

class CWorkerThreads {
public:
    CWorkerThreads() = default;
    CWorkerThreads(const CWorkerThreads&) = delete;
    CWorkerThreads& operator=(const CWorkerThreads&) = delete;
    // Works queued still run; then the threads end.
    ~CWorkerThreads();

    // Runs `work` on a thread of these, at most `most` of them; an invalid future when no
    // thread could be had.
    std::future<void> Run(std::function<void()> work, size_t most);

private:
    void Serve();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::packaged_task<void()>> m_queue;
    std::vector<std::thread> m_threads;
    size_t m_nIdle = 0;
    bool m_bEnding = false;
};
