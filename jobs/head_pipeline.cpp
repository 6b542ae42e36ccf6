#include "jobs/head_pipeline.h"

#include <exception>
#include <utility>

void CHeadPipeline::Add(const platform::FileIdentity& file, Work work, Finish finish) {
    while (!m_jobs.empty() && m_jobs.size() >= m_depth) FinishOldest();
    Job job{file, std::future<void>(), std::move(finish)};
    if (m_depth > 1) {
        try {
            job.done = m_threads.Run(work, m_depth);
        } catch (const std::exception&) {
            // No thread to be had: the work runs here, as a serial job's would.
        }
    }
    if (!job.done.valid()) {
        std::promise<void> ran;
        work();
        ran.set_value();
        job.done = ran.get_future();
    }
    m_jobs.push_back(std::move(job));
    if (m_depth == 1) FinishAll();
}

bool CHeadPipeline::Holds(const platform::FileIdentity& file) const {
    for (const Job& job : m_jobs)
        if (job.file.SameFile(file)) return true;
    return false;
}

void CHeadPipeline::FinishAll() {
    while (!m_jobs.empty() && !m_bFinishing) FinishOldest();
}

void CHeadPipeline::FinishOldest() {
    if (m_bFinishing || m_jobs.empty()) return;
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    job.done.wait();
    // Lines the finish gives reach here again: they must not finish later jobs first.
    struct Finishing {
        explicit Finishing(bool& flag) : m_flag(flag) { m_flag = true; }
        ~Finishing() { m_flag = false; }
        bool& m_flag;
    } finishing(m_bFinishing);
    job.finish();
}
