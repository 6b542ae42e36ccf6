#pragma once
// Head jobs of one walk or list of files side by side. What a head job does away from its
// file's writes (reading the head, then compressing and sealing it, or unsealing and
// inflating it) runs on a thread of its own for each file in flight while the batch goes on
// with its next files; what writes (the journal, the head, the times) and every line come
// on the batch's thread, one file after another, in the order the files were added. So a
// batch's lines are those of a serial one, only one journal is ever being written (the
// private folder's reused one serves them all), and every check a serial job makes before
// its writes is made the same way.
#include <cstddef>
#include <deque>
#include <functional>
#include <future>

#include "jobs/worker_threads.h"
#include "platform/fs.h"

class CHeadPipeline {
public:
    // `work` touches nothing but what its job owns; `finish` runs on the batch's thread.
    using Work = std::function<void()>;
    using Finish = std::function<void()>;

    CHeadPipeline() = default;
    CHeadPipeline(const CHeadPipeline&) = delete;
    CHeadPipeline& operator=(const CHeadPipeline&) = delete;
    // Jobs still in flight (a walk left by an exception) are dropped once their work ends:
    // nothing they made reached the disk.
    ~CHeadPipeline() = default;

    // At most this many files in flight; 1 runs each job whole before the next.
    void SetDepth(size_t depth) { m_depth = depth == 0 ? 1 : depth; }
    size_t InFlight() const { return m_jobs.size(); }
    // Starts `work` for `file`, once fewer than the depth are in flight (the oldest finished first).
    void Add(const platform::FileIdentity& file, Work work, Finish finish);
    // Whether a job in flight is for this file (its next job must wait for it).
    bool Holds(const platform::FileIdentity& file) const;
    // Finishes every job in flight, oldest first; nothing when called from a finish.
    void FinishAll();

private:
    struct Job {
        platform::FileIdentity file;
        std::future<void> done;
        Finish finish;
    };
    void FinishOldest();

    // Declared before the jobs, so ended after them: a job's future never outlives its thread.
    CWorkerThreads m_threads;
    std::deque<Job> m_jobs;
    size_t m_depth = 1;
    bool m_bFinishing = false;
};
