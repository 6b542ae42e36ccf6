/*
 * A pool that runs queued jobs on its own threads, one mutex guarding the queue, the running count
 * and the stop flag. Dispatch queues a job and wakes one worker; WaitAll sleeps until the queue is
 * empty and nothing runs.
 */
#include "crypto/kdf_threads.h"

#include <system_error>

CKdfThreads::CKdfThreads(int count) {
    for (int i = 0; i < count; ++i) {
        try {
            m_threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

CKdfThreads::~CKdfThreads() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_queued.notify_all();
    for (std::thread& thread : m_threads) thread.join();
}

int CKdfThreads::Dispatch(void* context, Job job, void* data) {
    CKdfThreads& self = *static_cast<CKdfThreads*>(context);
    if (self.m_threads.empty()) {
        job(data);
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(self.m_mutex);
        self.m_jobs.emplace_back(job, data);
    }
    self.m_queued.notify_one();
    return 0;
}

int CKdfThreads::WaitAll(void* context) {
    CKdfThreads& self = *static_cast<CKdfThreads*>(context);
    std::unique_lock<std::mutex> lock(self.m_mutex);
    self.m_finished.wait(lock, [&self] { return self.m_jobs.empty() && self.m_running == 0; });
    return 0;
}

void CKdfThreads::Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_queued.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        // A stopping worker leaves only once the queue is empty, so jobs already queued still run
        // before the destructor's joins return.
        if (m_jobs.empty()) return;
        const std::pair<Job, void*> next = m_jobs.front();
        m_jobs.pop_front();
        ++m_running;
        // The job runs unlocked so that others can proceed; m_running stands for it meanwhile, or
        // WaitAll would return too early.
        lock.unlock();
        next.first(next.second);
        lock.lock();
        --m_running;
        if (m_jobs.empty() && m_running == 0) m_finished.notify_all();
    }
}
