/*
 * Prints each job line as it is added and keeps a copy in its list, so that counts and lines can
 * be read back afterwards. The status text is only stored, for the caller to print. Line widths
 * and extents are zero, as nothing here is laid out in pixels.
 */
#include "cli/terminal_view.h"

#include <cstdio>

#include "cli/line_output.h"

void CTerminalView::ShowMessage(const std::string& text) { PrintError(text); }

void CTerminalView::AddListLine(ListId list, const std::string& line) {
    Lines(list).push_back(line);
    PrintLine(list == LIST_SUCCESS ? stdout : stderr, line);
}

// Drops the kept copies only; lines already printed stay on the terminal.
void CTerminalView::ClearList(ListId list) { Lines(list).clear(); }

int CTerminalView::ListCount(ListId list) const { return static_cast<int>(Lines(list).size()); }

std::string CTerminalView::ListLine(ListId list, int index) const {
    const std::vector<std::string>& lines = Lines(list);
    return index >= 0 && index < static_cast<int>(lines.size()) ? lines[index] : std::string();
}

// The running count is the window's; a terminal shows only the text the batch ends with.
void CTerminalView::SetStatusText(const std::string& text) { m_status = text; }

void CTerminalView::ShowWaiting(const std::string& text) {
    if (m_bToldWaiting) return;
    m_bToldWaiting = true;
    PrintError(text);
}

int CTerminalView::MeasureLineWidth(const std::string&) { return 0; }

int CTerminalView::ListExtent(ListId) const { return 0; }

void CTerminalView::SetListExtent(ListId, int) {}

// Any list but LIST_SUCCESS is taken as the failures, the same split AddListLine uses to choose
// the stream.
std::vector<std::string>& CTerminalView::Lines(ListId list) { return list == LIST_SUCCESS ? m_success : m_failure; }

const std::vector<std::string>& CTerminalView::Lines(ListId list) const {
    return list == LIST_SUCCESS ? m_success : m_failure;
}
