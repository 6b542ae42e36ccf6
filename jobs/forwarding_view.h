#pragma once
// A view in front of another that passes everything on; the views of the jobs' chain
// derive from it and change only what they hold back or do first.
#include "jobs/job_view.h"

class CForwardingView : public IJobView {
public:
    explicit CForwardingView(IJobView& view) : m_view(view) {}
    CForwardingView(const CForwardingView&) = delete;
    CForwardingView& operator=(const CForwardingView&) = delete;

    void ShowMessage(const std::string& text) override { m_view.ShowMessage(text); }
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

protected:
    IJobView& m_view;
};
