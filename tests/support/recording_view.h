#pragma once
// A job view that keeps every line, message and status text, for checks after a job.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "jobs/job_view.h"

class CRecordingView : public IJobView {
public:
    void ShowMessage(const std::string& text) override { m_messages.push_back(text); }
    void AddListLine(ListId list, const std::string& line) override { m_lines[list].push_back(line); }
    void ClearList(ListId list) override { m_lines[list].clear(); }
    int ListCount(ListId list) const override { return static_cast<int>(Lines(list).size()); }
    std::string ListLine(ListId list, int index) const override { return Lines(list).at(index); }
    void SetStatusText(const std::string& text) override { m_statuses.push_back(text); }
    // One pixel per byte is enough to see the extent follow the widest line.
    int MeasureLineWidth(const std::string& line) override { return static_cast<int>(line.size()); }
    int ListExtent(ListId list) const override { return m_extents.count(list) ? m_extents.at(list) : 0; }
    void SetListExtent(ListId list, int pixels) override { m_extents[list] = pixels; }
    void FileProgress(int64_t done, int64_t total) override { m_progress.push_back({done, total}); }

    const std::vector<std::string>& Lines(ListId list) const {
        static const std::vector<std::string> none;
        const auto found = m_lines.find(list);
        return found == m_lines.end() ? none : found->second;
    }
    const std::vector<std::string>& Success() const { return Lines(LIST_SUCCESS); }
    const std::vector<std::string>& Failure() const { return Lines(LIST_FAIL); }
    std::string LastSuccess() const { return Success().empty() ? std::string() : Success().back(); }
    const std::vector<std::string>& Messages() const { return m_messages; }
    // Every status text in the order it was set; Status() is the one shown now.
    const std::vector<std::string>& Statuses() const { return m_statuses; }
    std::string Status() const { return m_statuses.empty() ? std::string() : m_statuses.back(); }
    // Every FileProgress call as {done, total}.
    const std::vector<std::pair<int64_t, int64_t>>& Progress() const { return m_progress; }

private:
    std::map<ListId, std::vector<std::string>> m_lines;
    std::map<ListId, int> m_extents;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_statuses;
    std::vector<std::pair<int64_t, int64_t>> m_progress;
};
