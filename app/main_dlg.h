#pragma once
// The main window "大文件加密": the command buttons, the two result lists and the status
// line. It is the job layer's view and owns everything that lives as long as the program.
#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fw/controls.h"
#include "fw/dialog.h"
#include "jobs/batch_queue.h"
#include "jobs/crypt_jobs.h"
#include "jobs/job_view.h"
#include "app/batch_thread.h"
#include "app/line_measure.h"
#include "app/news_thread.h"
#include "app/view_queue.h"
#include "news/news_popup.h"
#include "ui/color_label.h"
#include "ui/hover_button.h"

const UINT_PTR NEWS_TIMER_ID = 1000;
const UINT NEWS_TIMER_PERIOD = 1800000;
// lParam: a const std::function<void()>* that the window's thread runs (sent by the batch thread).
const UINT WM_RUN_ON_WINDOW = WM_APP + 2;
const UINT WM_BATCH_DONE = WM_APP + 3;
// Runs the next batch of the paths given at start or handed over by later starts, once the
// window is free for its questions.
const UINT WM_START_PATHS = WM_APP + 4;
// Tries again to run handed-over paths that came while a dialog of the window was open.
const UINT_PTR QUEUE_TIMER_ID = 1002;
const UINT QUEUE_TIMER_PERIOD = 500;
// More updates of the view (lines, status, bar) are queued than the window showed at once.
const UINT WM_VIEW_UPDATES = WM_APP + 5;
// A folder batch of more files than this asks first.
const int CONFIRM_ABOVE_FILES = 10;

class CStartHandover;
struct ShellEntry;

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
    void FileProgress(int64_t done, int64_t total) override;

    // Starts the fetch; the notice is taken when it arrives (OnNewsFetched).
    void CheckNews();
    // 1 when the notice in text was shown, else 0.
    int ParseNews(std::string text);

    // Paths from the command line: their batch starts when the window opens; no mode = ask.
    void SetStartPaths(std::vector<std::string> paths, std::optional<WalkMode> mode);
    // Later starts hand their paths to this window once it is up.
    void SetStartHandover(CStartHandover* handover) { m_pHandover = handover; }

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
    // Enter with no button to press (under a batch, its buttons are off): the window has no
    // OK button, so it never ends for it.
    void OnOK() override {}
    void OnBatchDone();
    void OnDropFiles(HDROP drop);
    // A later start's paths; true when they were taken.
    bool OnCopyData(const COPYDATASTRUCT* data);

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
    // Dropped or given paths: the mode (asked when none), the password, then one batch over them.
    void RunGivenPaths(const std::vector<std::string>& paths, std::optional<WalkMode> mode);
    // The next batch of the queue, when no batch runs and no dialog of the window is open; its
    // mode and password are asked while later starts may still join it.
    void RunQueuedBatch();
    // Refuses (told) when a path is a folder no batch may walk.
    bool RefusesAFolder(const std::vector<std::string>& paths);
    // The batch over given paths, its questions answered and its folders allowed.
    void RunBatchOfPaths(const std::vector<std::string>& paths, WalkMode mode, const std::string& password);
    bool m_bAskingForQueue = false;
    // On the batch thread: counts what paths hold, asks when it is many files, then run()
    // between the batch's start and end; a "否" leaves the lists and the status as they were.
    void RunConfirmed(const std::vector<std::string>& paths, WalkMode mode, const std::function<void()>& run);
    bool ConfirmMany(WalkMode mode, int files, uint64_t bytes);
    // The 发送到 shortcut or Explorer's right-click entries: made when missing, else removed.
    void ToggleShellEntry(const ShellEntry& entry);
    void ShowShellEntryItem(HMENU systemMenu, const ShellEntry& entry) const;
    // Runs work on the batch thread, with the batch buttons off and "停止" on until it ends;
    // then the focus goes back to the button `starter`.
    void StartBatch(std::function<void()> work, int starter);
    void EnableBatchControls(bool idle);
    void FocusControl(int id);
    // Whatever asks for an answer runs on the window's thread; from the batch thread, after
    // every update it queued before.
    void OnWindowThread(const std::function<void()>& call) const;
    bool IsWindowThread() const { return GetCurrentThreadId() == m_nWindowThread || m_hWnd == nullptr; }
    // Shown at once on the window's thread; queued from the batch thread, which never waits
    // for it: the window shows the queue on a short timer while the batch runs.
    void ShowUpdate(ViewUpdate update);
    // The window's thread: the queued updates, lines added with the lists' redrawing off,
    // each list that grew shown at its newest line. All of them, or what a short time allows
    // (the rest come with the next message, so the window keeps answering).
    void ShowQueuedUpdates(bool all);
    void ApplyUpdate(const ViewUpdate& update);
    // The bar where the updates left it: now, on a new range, or when it was last drawn a
    // while ago.
    void ShowBar(bool now);
    void SetProgressRange(int files);
    // After a batch that ended before its first status text, the status it had before.
    void RestoreStatusIfCounting(const std::string& before);

    CBatchThread m_batch;
    std::atomic<bool> m_bStopAsked{false};
    bool m_bCloseAfterBatch = false;
    DWORD m_nWindowThread = 0;
    int m_nBatchStarter = 0;  // the button the running batch gives the focus back to
    int m_nFilesDone = 0;  // of the running batch, counted on its thread
    // Window thread: the batch's files.
    int m_nFilesTotal = 0;
    // Window thread: where the bar is to be; in thousandths of a long file's bytes, or in files.
    struct BarState {
        int range = 0;
        int position = 0;
    } m_bar;
    DWORD m_nBarShownAt = 0;
    CViewQueue m_viewQueue;
    CLineMeasure m_lineMeasure;
    // The batch thread's view of the lists' extents, as they are once its updates are shown.
    int m_batchExtents[2] = {};
    CBatchQueue m_queue;
    CStartHandover* m_pHandover = nullptr;
};
