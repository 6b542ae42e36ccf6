#pragma once
// The view as the jobs see it: the one given, except that a message asked for while the
// lock is held waits until the lock is let go (CJobLock::ShowMessage).
#include "jobs/job_lock.h"
#include "jobs/job_view.h"

class CLockAwareView : public IJobView {
public:
    CLockAwareView(IJobView& view, CJobLock& lock) : m_view(view), m_lock(lock) {}
    CLockAwareView(const CLockAwareView&) = delete;
    CLockAwareView& operator=(const CLockAwareView&) = delete;

    void ShowMessage(const std::string& text) override { m_lock.ShowMessage(text); }
    void AddListLine(ListId list, const std::string& line) override { m_view.AddListLine(list, line); }
    void ClearList(ListId list) override { m_view.ClearList(list); }
    int ListCount(ListId list) const override { return m_view.ListCount(list); }
    std::string ListLine(ListId list, int index) const override { return m_view.ListLine(list, index); }
    void SetStatusText(const std::string& text) override { m_view.SetStatusText(text); }
    void ShowWaiting(const std::string& text) override { m_view.ShowWaiting(text); }
    int MeasureLineWidth(const std::string& line) override { return m_view.MeasureLineWidth(line); }
    int ListExtent(ListId list) const override { return m_view.ListExtent(list); }
    void SetListExtent(ListId list, int pixels) override { m_view.SetListExtent(list, pixels); }
    bool StopRequested() override { return m_view.StopRequested(); }
    void FileJobDone() override { m_view.FileJobDone(); }
    void FileProgress(int64_t done, int64_t total) override { m_view.FileProgress(done, total); }

private:
    IJobView& m_view;
    CJobLock& m_lock;
};
