// The news check of the main window: fetch off the window's thread, then, back on it,
// accept the notice and show it in the popup.
#include "app/main_dlg.h"
#include "fw/message_box.h"
#include "fw/registry_key.h"
#include "news/news_feed.h"
#include "ostrilan_settings.h"

namespace {

const char NEWS_URL[] = "http://" OSTRILAN_WEB_HOST "/tools/news.txt";

// The server writes the text in code page 936, whatever the system's own is.
bool IsCp936LeadByte(unsigned char byte) { return IsDBCSLeadByteEx(936, byte) != FALSE; }

}  // namespace

void CMainDlg::CheckNews() {
    // A check still waiting for its server makes the next tick a no-op.
    m_newsThread.Start(NEWS_URL, m_hWnd);
}

void CMainDlg::OnNewsFetched() {
    const NewsFetch fetch = m_newsThread.TakeResult();
    if (fetch.outcome == NEWS_OPEN_FAILED) AppMessageBox("CInternetException");
    if (fetch.outcome == NEWS_OPEN_FAILED || fetch.outcome == NEWS_NO_FILE) AppMessageBox("Internet Fail");
    // A body that broke off is not parsed: half a notice would be recorded as seen.
    if (fetch.outcome == NEWS_READ_FAILED) return;
    ParseNews(fetch.text);
}

int CMainDlg::ParseNews(std::string text) {
    CRegistryKey key(HKEY_LOCAL_MACHINE);
    return AcceptNewsText(text, IsCp936LeadByte, m_strLastNewsId, key, m_newsPopup);
}
