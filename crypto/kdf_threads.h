#pragma once
// Threads of our own for the lanes of a memory-hard key derivation: libgcrypt hands out one
// job per lane and segment and waits for all of them after each slice.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class CKdfThreads {
public:
    using Job = void (*)(void* data);

    // Up to `count` threads; a thread the system does not give leaves its jobs to the others,
    // or to the caller of Dispatch when there is none.
    explicit CKdfThreads(int count);
    ~CKdfThreads();
    CKdfThreads(const CKdfThreads&) = delete;
    CKdfThreads& operator=(const CKdfThreads&) = delete;

    // The two calls of libgcrypt's thread operations; `context` is this object.
    static int Dispatch(void* context, Job job, void* data);
    static int WaitAll(void* context);

private:
    void Work();

    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_finished;
    std::deque<std::pair<Job, void*>> m_jobs;
    int m_running = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
