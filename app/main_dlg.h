#pragma once
// The main window "大文件加密": the command buttons, the two result lists and the status
// line. It is the job layer's view and owns everything that lives as long as the program.
#include <atomic>
#include <functional>
#include <string>

#include "fw/controls.h"
#include "fw/dialog.h"
#include "jobs/crypt_jobs.h"
#include "jobs/job_view.h"
#include "app/batch_thread.h"
#include "app/news_thread.h"
#include "news/news_popup.h"
#include "ui/color_label.h"
#include "ui/hover_button.h"

const UINT_PTR NEWS_TIMER_ID = 1000;
const UINT NEWS_TIMER_PERIOD = 1800000;
// lParam: a const std::function<void()>* that the window's thread runs (sent by the batch thread).
const UINT WM_RUN_ON_WINDOW = WM_APP + 2;
const UINT WM_BATCH_DONE = WM_APP + 3;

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
    bool StopRequested() override { return m_bStopAsked; }
    void FileJobDone() override;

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
    void OnStopBatch();
    // The cancel command: ends the window, after the running batch if the user agrees.
    void OnCancel() override;
    // Nothing ends the window under a running batch without the question of OnCancel.
    void OnOK() override;
    void OnBatchDone();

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
    // The Windows folder, a folder holding the program or its data: never a folder batch.
    bool IsRefusedFolder(const std::string& folder) const;
    // Runs work on the batch thread, with the batch buttons off and "停止" on until it ends.
    void StartBatch(std::function<void()> work);
    void EnableBatchControls(bool idle);
    // The batch thread's calls of the view run on the window's thread, in the order made.
    void OnWindowThread(const std::function<void()>& call) const;
    void SetProgressRange(int files);

    CBatchThread m_batch;
    std::atomic<bool> m_bStopAsked{false};
    bool m_bCloseAfterBatch = false;
    DWORD m_nWindowThread = 0;
    int m_nFilesDone = 0;  // of the running batch, counted on its thread
};
