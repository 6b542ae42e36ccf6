#pragma once
// The view as the jobs see it: the one given, except that a message asked for while the
// lock is held waits until the lock is let go (CJobLock::ShowMessage).
#include "jobs/forwarding_view.h"
#include "jobs/job_lock.h"

class CLockAwareView : public CForwardingView {
public:
    CLockAwareView(IJobView& view, CJobLock& lock) : CForwardingView(view), m_lock(lock) {}

    void ShowMessage(const std::string& text) override { m_lock.ShowMessage(text); }

private:
    CJobLock& m_lock;
};
