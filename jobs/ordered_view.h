#pragma once
// The view as the jobs see it while head jobs are in flight (jobs/head_pipeline.h): a line
// or a message first lets every head job begun before it finish, with its own line, so
// what a batch shows comes in the batch's order.
#include <functional>
#include <utility>

#include "jobs/job_view.h"

class COrderedView : public IJobView {
public:
    COrderedView(IJobView& view, std::function<void()> finishEarlier)
        : m_view(view), m_finishEarlier(std::move(finishEarlier)) {}
    COrderedView(const COrderedView&) = delete;
    COrderedView& operator=(const COrderedView&) = delete;

    void ShowMessage(const std::string& text) override {
        m_finishEarlier();
        m_view.ShowMessage(text);
    }
    void AddListLine(ListId list, const std::string& line) override {
        m_finishEarlier();
        m_view.AddListLine(list, line);
    }
    void ClearList(ListId list) override {
        m_finishEarlier();
        m_view.ClearList(list);
    }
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
    std::function<void()> m_finishEarlier;
};
