#pragma once
// The view as the jobs see it while head jobs are in flight (jobs/head_pipeline.h): a line
// or a message first lets every head job begun before it finish, with its own line, so
// what a batch shows comes in the batch's order.
#include <functional>
#include <utility>

#include "jobs/forwarding_view.h"

class COrderedView : public CForwardingView {
public:
    COrderedView(IJobView& view, std::function<void()> finishEarlier)
        : CForwardingView(view), m_finishEarlier(std::move(finishEarlier)) {}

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

private:
    std::function<void()> m_finishEarlier;
};
