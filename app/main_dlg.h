#pragma once
// The main window "大文件加密": the command buttons, the two result lists and the status
// line. It is the job layer's view and owns everything that lives as long as the program.
#include <string>

#include "fw/controls.h"
#include "fw/dialog.h"
#include "jobs/crypt_jobs.h"
#include "jobs/job_view.h"
#include "app/news_thread.h"
#include "news/news_popup.h"
#include "ui/color_label.h"
#include "ui/hover_button.h"

const UINT_PTR NEWS_TIMER_ID = 1000;
const UINT NEWS_TIMER_PERIOD = 1800000;

class CMainDlg : public CDialog, public IJobView, public CCryptJobs {
public:
    explicit CMainDlg(HWND parent = nullptr);

    // IJobView: the real controls.
    void ShowMessage(const std::string& text) override;
    void AddListLine(ListId list, const std::string& line) override;
    void ClearList(ListId list) override;
    int ListCount(ListId list) const override;
    std::string ListLine(ListId list, int index) const override;
    void SetStatusText(const std::string& text) override;
    int MeasureLineWidth(const std::string& line) override;
    int ListExtent(ListId list) const override;
    void SetListExtent(ListId list, int pixels) override;

    // Starts the fetch; the notice is taken when it arrives (OnNewsFetched).
    void CheckNews();
    // 1 when the notice in text was shown, else 0.
    int ParseNews(std::string text);

    std::string m_strLastNewsId;

protected:
    void DoDataExchange() override;
    BOOL OnInitDialog() override;
    bool OnCommand(UINT id, UINT code) override;
    INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    bool OnSysCommand(UINT command, LPARAM parameter);
    bool OnPaint();
    HICON OnQueryDragIcon() const { return m_hIcon; }
    void OnEncryptFolder();
    void OnEncryptFiles();
    void OnDecryptFiles();
    void OnDecryptFolder();
    void OnTimer(UINT_PTR id);
    void OnSaveLog();
    void OnSize(UINT kind, int cx, int cy);
    void OnHelpButton();
    void OnNewsFetched();

    CHoverButton m_btnHelp;
    CColorLabel m_status;
    CHoverButton m_btnSaveLog;
    CHoverButton m_btnExit;
    CHoverButton m_btnEncryptFiles;
    CHoverButton m_btnEncryptFolder;
    CHoverButton m_btnDecryptFiles;
    CHoverButton m_btnDecryptFolder;
    CListBox m_listFail;
    CListBox m_listSuccess;
    HICON m_hIcon;
    CNewsPopup m_newsPopup;
    CNewsThread m_newsThread;

private:
    CListBox& List(ListId list) { return list == LIST_SUCCESS ? m_listSuccess : m_listFail; }
    const CListBox& List(ListId list) const { return list == LIST_SUCCESS ? m_listSuccess : m_listFail; }
    void RunPickedFiles(WalkMode mode);
    void RunPickedFolder(WalkMode mode);
};
