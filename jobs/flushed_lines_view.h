#pragma once
// The view as the jobs see it, in front of the lock-aware one: a result line tells the user a
// file is done, so no line is shown while a folder still owes the flush that makes the
// renames in it survive a crash. A seal leaves that flush to this view (Owe), which does it
// once for a run of files of one folder: when the folder changes, when lines have waited
// long enough or are many, before a message or a wait is shown, and when the outermost call
// of the jobs returns (CLinesShownOnReturn).
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "jobs/forwarding_view.h"
#include "platform/held_folder.h"

class CFlushedLinesView : public CForwardingView {
public:
    explicit CFlushedLinesView(IJobView& view) : CForwardingView(view) {}

    // A rename to path is done, or about to be, and its folder's flush is owed. held: the
    // folder path runs through, if any; it is flushed through its handle.
    void Owe(const std::string& path, std::shared_ptr<const platform::HeldFolder> held = nullptr);
    // Flushes the folder owed and shows the lines held for it.
    void Settle();
    // Calls of the jobs under way, nested; the outermost settles as it returns.
    void Enter() { ++m_nDepth; }
    void Leave() {
        if (--m_nDepth == 0) Settle();
    }

    void ShowMessage(const std::string& text) override;
    void AddListLine(ListId list, const std::string& line) override;
    void ClearList(ListId list) override;
    // The held lines count as shown: they are the batch's, only later on the screen.
    int ListCount(ListId list) const override;
    std::string ListLine(ListId list, int index) const override;
    void ShowWaiting(const std::string& text) override;
    void FileJobDone() override;
    void FileProgress(int64_t done, int64_t total) override;

private:
    // Lines held long enough are shown, whatever comes next.
    void SettleWhenDue();

    // A folder held is the same as another by identity, one by path by its path.
    struct OwedFolder {
        std::shared_ptr<const platform::HeldFolder> held;
        platform::FileIdentity identity;
        std::string path;
        bool SameAs(const OwedFolder& other) const;
        void Flush() const;
    };

    OwedFolder m_owed;
    bool m_bOwed = false;
    std::vector<std::pair<ListId, std::string>> m_held;
    std::chrono::steady_clock::time_point m_firstHeld;
    int m_nDepth = 0;
};

// One call of the jobs: when it is the outermost, every line it made is shown as it returns.
class CLinesShownOnReturn {
public:
    explicit CLinesShownOnReturn(CFlushedLinesView& view) : m_view(view) { m_view.Enter(); }
    ~CLinesShownOnReturn() { m_view.Leave(); }
    CLinesShownOnReturn(const CLinesShownOnReturn&) = delete;
    CLinesShownOnReturn& operator=(const CLinesShownOnReturn&) = delete;

private:
    CFlushedLinesView& m_view;
};
