#include "jobs/flushed_lines_view.h"

#include "platform/fs.h"
#include "platform/held_folder.h"

namespace {

// Lines wait for their folder's flush this long at most, and no more than this many: the
// list still moves as it fills, while a folder of small files costs a flush per run of them.
constexpr std::chrono::milliseconds LONGEST_WAIT(50);
constexpr size_t MOST_HELD = 256;

}  // namespace

bool CFlushedLinesView::OwedFolder::SameAs(const OwedFolder& other) const {
    if (held != nullptr || other.held != nullptr)
        return held != nullptr && other.held != nullptr && identity.SameFile(other.identity);
    return path == other.path;
}

void CFlushedLinesView::OwedFolder::Flush() const {
    if (held != nullptr)
        held->Flush();
    else
        platform::FlushFolder(path);
}

void CFlushedLinesView::Owe(const std::string& path, std::shared_ptr<const platform::HeldFolder> held) {
    if (!platform::RENAMES_WAIT_FOR_FOLDER_FLUSH) return;
    OwedFolder owed;
    if (held != nullptr) {
        // Kept until flushed: its handle, and so the number in its paths, stays its own.
        owed.identity = held->Identity();
        owed.held = std::move(held);
    } else {
        // By the folder's own path: a handle's path names another folder once its number is reused.
        owed.path = platform::FolderOfEntry(platform::LastingPath(path));
    }
    if (m_bOwed && !owed.SameAs(m_owed)) Settle();
    m_owed = std::move(owed);
    m_bOwed = true;
}

void CFlushedLinesView::Settle() {
    if (m_bOwed) m_owed.Flush();
    m_owed = OwedFolder();
    m_bOwed = false;
    std::vector<std::pair<ListId, std::string>> held;
    held.swap(m_held);
    for (const auto& line : held) m_view.AddListLine(line.first, line.second);
}

void CFlushedLinesView::AddListLine(ListId list, const std::string& line) {
    if (!m_bOwed) {
        m_view.AddListLine(list, line);
        return;
    }
    if (m_held.empty()) m_firstHeld = std::chrono::steady_clock::now();
    m_held.emplace_back(list, line);
    if (m_held.size() >= MOST_HELD) Settle();
    SettleWhenDue();
}

void CFlushedLinesView::SettleWhenDue() {
    if (!m_held.empty() && std::chrono::steady_clock::now() - m_firstHeld >= LONGEST_WAIT) Settle();
}

void CFlushedLinesView::FileJobDone() {
    SettleWhenDue();
    m_view.FileJobDone();
}

void CFlushedLinesView::FileProgress(int64_t done, int64_t total) {
    SettleWhenDue();
    m_view.FileProgress(done, total);
}

void CFlushedLinesView::ShowMessage(const std::string& text) {
    Settle();
    m_view.ShowMessage(text);
}

void CFlushedLinesView::ShowWaiting(const std::string& text) {
    // Another copy may wait long for this one: what is done is told first.
    Settle();
    m_view.ShowWaiting(text);
}

void CFlushedLinesView::ClearList(ListId list) {
    Settle();
    m_view.ClearList(list);
}

int CFlushedLinesView::ListCount(ListId list) const {
    int count = m_view.ListCount(list);
    for (const auto& line : m_held) count += line.first == list ? 1 : 0;
    return count;
}

std::string CFlushedLinesView::ListLine(ListId list, int index) const {
    const int shown = m_view.ListCount(list);
    if (index < shown) return m_view.ListLine(list, index);
    int at = shown;
    for (const auto& line : m_held) {
        if (line.first != list) continue;
        if (at == index) return line.second;
        ++at;
    }
    return std::string();
}
