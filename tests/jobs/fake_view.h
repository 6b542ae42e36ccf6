/*
 * Stores what the jobs send to their view in plain containers and answers their queries from the
 * same data. Lines and extents are kept per list, while messages and status texts are kept as
 * histories in order of arrival, so a test can look at earlier ones too.
 */
#pragma once
// A view that keeps what the jobs show, for the tests to look at.
#include <map>
#include <string>
#include <vector>

#include "jobs/job_view.h"

class FakeView : public IJobView {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void AddListLine(ListId list, const std::string& line) override { lines[list].push_back(line); }
    // Only the lines go; the list's extent stays as it was.
    void ClearList(ListId list) override { lines[list].clear(); }
    int ListCount(ListId list) const override { return static_cast<int>(Lines(list).size()); }
    // An index outside the list throws instead of reading past the end.
    std::string ListLine(ListId list, int index) const override { return Lines(list).at(index); }
    void SetStatusText(const std::string& text) override { statuses.push_back(text); }
    // One pixel per byte is enough to see the extent follow the widest line.
    int MeasureLineWidth(const std::string& line) override { return static_cast<int>(line.size()); }
    int ListExtent(ListId list) const override { return extents.count(list) ? extents.at(list) : 0; }
    void SetListExtent(ListId list, int pixels) override { extents[list] = pixels; }

    const std::vector<std::string>& Lines(ListId list) const {
        // Callers get a reference, so the empty result for a list without an entry must outlive
        // the call.
        static const std::vector<std::string> none;
        return lines.count(list) ? lines.at(list) : none;
    }
    const std::vector<std::string>& Success() const { return Lines(LIST_SUCCESS); }
    const std::vector<std::string>& Failure() const { return Lines(LIST_FAIL); }
    // Gives the latest text, or an empty string before the first one.
    std::string Status() const { return statuses.empty() ? std::string() : statuses.back(); }

    std::map<ListId, std::vector<std::string>> lines;
    std::map<ListId, int> extents;
    std::vector<std::string> messages;
    std::vector<std::string> statuses;
};
