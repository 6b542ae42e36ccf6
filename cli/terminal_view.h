#pragma once
// The jobs' view on a terminal: success lines on standard output, failure lines and
// messages (after "ostrilan: ") on standard error, each as it comes; the lists kept for the logs.
#include <string>
#include <vector>

#include "jobs/job_view.h"

class CTerminalView : public IJobView {
public:
    void ShowMessage(const std::string& text) override;
    void AddListLine(ListId list, const std::string& line) override;
    void ClearList(ListId list) override;
    int ListCount(ListId list) const override;
    std::string ListLine(ListId list, int index) const override;
    void SetStatusText(const std::string& text) override;
    // On standard error, the first time only: a batch may wait before each of its files.
    void ShowWaiting(const std::string& text) override;
    int MeasureLineWidth(const std::string& line) override;
    int ListExtent(ListId list) const override;
    void SetListExtent(ListId list, int pixels) override;

    const std::string& StatusText() const { return m_status; }

private:
    std::vector<std::string>& Lines(ListId list);
    const std::vector<std::string>& Lines(ListId list) const;

    std::vector<std::string> m_success;
    std::vector<std::string> m_failure;
    std::string m_status;
    bool m_bToldWaiting = false;
};
