#include "app/main_dlg.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "app/about_dlg.h"
#include "app/explorer_menu.h"
#include "app/send_to_link.h"
#include "app/start_handover.h"
#include "fw/app.h"
#include "fw/gdi.h"
#include "fw/message_box.h"
#include "ostrilan_settings.h"
#include "platform/dir_search.h"
#include "platform/folder_identity.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "platform/wide_win.h"
#include "res/resource.h"
#include "ui/file_dialog_ex.h"
#include "ui/folder_dialog.h"
#include "ui/mode_choice_dlg.h"
#include "ui/password_dlg.h"

// What the system menu offers to put into Explorer, and takes away again.
struct ShellEntry {
    UINT command;
    bool (*exists)();
    bool (*create)();
    bool (*remove)();
    const char* addText;
    const char* removeText;
    const char* failedText;
};

namespace {

const char FILE_FILTER[] = "All Files (*.*)|*.*||";
const char DEFAULT_EXTENSION[] = "All File";
const DWORD NAME_BUFFER_SIZE = 16640;
const UINT FOLDER_BROWSER_FLAGS = 0x51;
const char HELP_URL[] = "http://" OSTRILAN_WEB_HOST "/help/Ostrilan.html";

const char COUNTING_TEXT[] = "正在统计文件……";
// Files from 4 MB on show their bytes on the bar while they are sealed or unsealed.
const int64_t BAR_BYTES_FROM = 4 * 1024 * 1024;
const int BAR_BYTES_RANGE = 1000;
const char STOP_QUESTION[] = "正在处理文件，是否在当前文件完成后停止并退出？";
const char DROP_DURING_BATCH[] = "正在处理文件，拖入的文件未处理。请在处理完成后再拖入。";
// How often the window shows what a batch queued for it, and for how long at a time: lines
// enough to keep up, short enough to answer at once whatever the machine's load. Each
// drawing costs the batch too (under Wine every call of the window waits on the one server
// the batch's file calls wait on), so the window draws a few times a second, and the bar,
// which draws itself at once on every change, less often still.
const UINT VIEW_TIMER_ID = 1001;
const UINT VIEW_TIMER_PERIOD = 100;
const DWORD VIEW_UPDATE_BUDGET_MS = 15;
const size_t UPDATES_PER_STEP = 4;
const DWORD BAR_PERIOD_MS = 250;


const ShellEntry SHELL_ENTRIES[] = {
    {ID_SEND_TO, send_to::Exists, send_to::Create, send_to::Remove, "添加到“发送到”菜单", "从“发送到”菜单删除",
     "无法修改“发送到”菜单"},
    {ID_EXPLORER_MENU, explorer_menu::Exists, explorer_menu::Create, explorer_menu::Remove,
     "添加到资源管理器右键菜单", "从资源管理器右键菜单删除", "无法修改资源管理器右键菜单"},
};

// What a batch will meet: its files and their bytes, counted as its walk goes (folder links
// are not followed).
struct BatchSize {
    int files = 0;
    uint64_t bytes = 0;

    void AddFile(const std::string& path) {
        ++files;
        const int64_t length = platform::FileLength(path);
        if (length > 0) bytes += static_cast<uint64_t>(length);
    }
    void AddFolder(const std::string& folder) {
        platform::DirectorySearch search;
        if (!search.Start(folder)) return;
        while (search.Next()) {
            if (search.IsDots()) continue;
            if (!search.IsFolder())
                AddFile(search.Path());
            else if (!search.IsLink())
                AddFolder(search.Path());
        }
    }
    void Add(const std::string& path) {
        if (platform::IsFolder(path))
            AddFolder(path);
        else if (platform::FileExists(path))
            AddFile(path);
    }
};

std::string ConfirmText(WalkMode mode, int files, uint64_t bytes) {
    char size[32] = {};
    std::snprintf(size, sizeof(size), "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return std::string(mode == WALK_ENCRYPT ? "将加密 " : "将解密 ") + std::to_string(files) + " 个文件（" + size +
           " MB），是否继续？";
}

const char REFUSED_FOLDER_TEXT[] = "不能处理系统目录、本程序所在的目录或本程序的数据目录：";

std::string WindowsFolder() {
    wchar_t path[MAX_PATH] = {};
    return GetWindowsDirectoryW(path, MAX_PATH) != 0 ? platform::FromWide(path) : std::string();
}

// The folders a batch may not be given: a batch there would seal the system, the program
// itself or the journals of its head jobs. Told by the folders' identities, so a link, a
// junction or another drive's name reaches them as surely as their own names; looked up
// once for all the paths of a batch.
class CRefusedFolders {
public:
    CRefusedFolders() {
        const std::string data = platform::DefaultPrivateFolder();
        for (const std::string& folder : {WindowsFolder(), data}) {
            const platform::FileIdentity identity = platform::IdentityOf(folder);
            if (identity.valid) m_inside.push_back(identity);
        }
        for (const std::string& held : {platform::ProgramFolder(), data}) {
            const std::vector<platform::FileIdentity> chain = platform::FolderChain(held);
            m_holders.insert(m_holders.end(), chain.begin(), chain.end());
        }
    }

    // folder: one that exists.
    bool Refuses(const std::string& folder) const {
        const std::vector<platform::FileIdentity> chain = platform::FolderChain(folder);
        if (chain.empty()) return false;
        for (const platform::FileIdentity& refused : m_inside)
            if (platform::PassesThrough(chain, refused)) return true;
        return platform::PassesThrough(m_holders, chain.front());
    }

private:
    std::vector<platform::FileIdentity> m_inside;   // refused, and so is what lies in them
    std::vector<platform::FileIdentity> m_holders;  // refused: each holds the program or its data
};

// A control drawn once, with the next paint, after all its changes: a list after many
// lines, the bar (which would draw itself at once on each change) after its range and step.
class CRedrawPause {
public:
    explicit CRedrawPause(HWND control) : m_hControl(control) { SendMessageW(m_hControl, WM_SETREDRAW, FALSE, 0); }
    ~CRedrawPause() {
        SendMessageW(m_hControl, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(m_hControl, nullptr, TRUE);
    }
    CRedrawPause(const CRedrawPause&) = delete;
    CRedrawPause& operator=(const CRedrawPause&) = delete;

private:
    HWND m_hControl;
};

// The list scrolled as far as it goes: its newest line in sight.
void ShowNewestLine(const CListBox& list) {
    SendMessageW(list.GetSafeHwnd(), LB_SETTOPINDEX, static_cast<WPARAM>(list.GetCount() - 1), 0);
}

int ExtentIndex(ListId list) { return list == LIST_SUCCESS ? 0 : 1; }

int PasswordMode(WalkMode mode) { return mode == WALK_ENCRYPT ? PWD_NEW : PWD_EXISTING; }

// Asks for the batch's password; empty when the user cancelled. An encryption's choice of
// container goes to the jobs.
std::string AskPassword(WalkMode mode, CCryptJobs& jobs) {
    CPasswordDlg dialog;
    dialog.m_nMode = PasswordMode(mode);
    if (dialog.DoModal() != IDOK) return std::string();
    if (mode == WALK_ENCRYPT) jobs.SetStrong(dialog.m_bStrong);
    return dialog.m_strPassword;
}

}  // namespace

CMainDlg::CMainDlg(HWND parent)
    : CDialog(IDD_OSTRILAN_DIALOG, parent),
      CCryptJobs(static_cast<IJobView&>(*this), OSTRILAN_DEFAULT_PASSWORD),
      m_hIcon(LoadIconW(CWinApp::ResourceInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME))) {
    // The template's progress bar needs its class before the window is made.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
}

void CMainDlg::DoDataExchange() {
    DDX_Control(IDC_HELP_BUTTON, m_btnHelp);
    DDX_Control(IDC_STATUS, m_status);
    DDX_Control(IDC_SAVE_LOG, m_btnSaveLog);
    DDX_Control(IDCANCEL, m_btnExit);
    DDX_Control(IDC_ENCRYPT_FILES, m_btnEncryptFiles);
    DDX_Control(IDC_ENCRYPT_FOLDER, m_btnEncryptFolder);
    DDX_Control(IDC_DECRYPT_FILES, m_btnDecryptFiles);
    DDX_Control(IDC_DECRYPT_FOLDER, m_btnDecryptFolder);
    DDX_Control(IDC_LIST_FAIL, m_listFail);
    DDX_Control(IDC_LIST_SUCCESS, m_listSuccess);
}

BOOL CMainDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    HMENU systemMenu = GetSystemMenu(m_hWnd, FALSE);
    if (systemMenu != nullptr) {
        AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
        for (const ShellEntry& entry : SHELL_ENTRIES) {
            AppendMenuW(systemMenu, MF_STRING, entry.command, L"");
            ShowShellEntryItem(systemMenu, entry);
        }
        wchar_t about[256] = {};
        LoadStringW(CWinApp::ResourceInstance(), IDS_ABOUTBOX, about, 256);
        if (about[0] != L'\0') {
            AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(systemMenu, MF_STRING, ID_ABOUT_BOX, about);
        }
    }
    SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    m_nWindowThread = GetCurrentThreadId();
    m_strDefaultPassword = OSTRILAN_DEFAULT_PASSWORD;
    m_nSuccessCount = 0;
    m_status.SetTextColor(RGB(255, 0, 0));
    SetTimer(m_hWnd, NEWS_TIMER_ID, NEWS_TIMER_PERIOD, nullptr);
    DragAcceptFiles(m_hWnd, TRUE);
    if (m_pHandover != nullptr) m_pHandover->Publish(m_hWnd);
    if (!m_queue.Empty()) PostMessageW(m_hWnd, WM_START_PATHS, 0, 0);
    return TRUE;
}

INT_PTR CMainDlg::DialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SYSCOMMAND:
        return OnSysCommand(static_cast<UINT>(wParam), lParam);
    case WM_PAINT:
        return OnPaint();
    case WM_QUERYDRAGICON:
        return reinterpret_cast<INT_PTR>(OnQueryDragIcon());
    case WM_TIMER:
        OnTimer(wParam);
        return FALSE;
    case WM_NEWS_FETCHED:
        OnNewsFetched();
        return TRUE;
    case WM_RUN_ON_WINDOW:
        ShowQueuedUpdates(true);
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return TRUE;
    case WM_VIEW_UPDATES:
        ShowQueuedUpdates(false);
        return TRUE;
    case WM_BATCH_DONE:
        OnBatchDone();
        return TRUE;
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return TRUE;
    case WM_START_PATHS:
        RunQueuedBatch();
        return TRUE;
    case WM_COPYDATA:
        SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT,
                          OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam)) ? TRUE : FALSE);
        return TRUE;
    case WM_SIZE:
        OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return FALSE;
    default:
        return CDialog::DialogProc(message, wParam, lParam);
    }
}

bool CMainDlg::OnCommand(UINT id, UINT code) {
    if (code != BN_CLICKED) return false;
    switch (id) {
    case IDC_STOP_BATCH:
        OnStopBatch();
        return true;
    case IDC_ENCRYPT_FOLDER:
        OnEncryptFolder();
        return true;
    case IDC_ENCRYPT_FILES:
        OnEncryptFiles();
        return true;
    case IDC_DECRYPT_FILES:
        OnDecryptFiles();
        return true;
    case IDC_DECRYPT_FOLDER:
        OnDecryptFolder();
        return true;
    case IDC_SAVE_LOG:
        OnSaveLog();
        return true;
    case IDC_HELP_BUTTON:
        OnHelpButton();
        return true;
    default:
        return false;
    }
}

bool CMainDlg::OnSysCommand(UINT command, LPARAM) {
    for (const ShellEntry& entry : SHELL_ENTRIES) {
        if ((command & 0xFFF0) != entry.command) continue;
        ToggleShellEntry(entry);
        return true;
    }
    if ((command & 0xFFF0) != ID_ABOUT_BOX) return false;
    CAboutDlg about;
    about.DoModal();
    return true;
}

bool CMainDlg::OnPaint() {
    if (!IsIconic(m_hWnd)) return false;
    CPaintDC dc(m_hWnd);
    SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.Get()), 0);
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int iconHeight = GetSystemMetrics(SM_CYICON);
    RECT client;
    GetClientRect(m_hWnd, &client);
    const int x = (client.right - client.left - iconWidth + 1) / 2;
    const int y = (client.bottom - client.top - iconHeight + 1) / 2;
    DrawIcon(dc.Get(), x, y, m_hIcon);
    return true;
}

void CMainDlg::OnTimer(UINT_PTR id) {
    if (id == NEWS_TIMER_ID) CheckNews();
    if (id == QUEUE_TIMER_ID) RunQueuedBatch();
    if (id == VIEW_TIMER_ID) ShowQueuedUpdates(false);
}

void CMainDlg::OnSize(UINT, int cx, int cy) {
    if (m_listSuccess.GetSafeHwnd() == nullptr) return;
    RECT rect;
    GetWindowRect(m_listSuccess.GetSafeHwnd(), &rect);
    MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
    MoveWindow(m_listSuccess.GetSafeHwnd(), rect.left, rect.top, (cx - 5) - rect.left, rect.bottom - rect.top, TRUE);

    GetWindowRect(m_listFail.GetSafeHwnd(), &rect);
    MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
    MoveWindow(m_listFail.GetSafeHwnd(), rect.left, rect.top, (cx - 10) - rect.left, (cy - 8) - rect.top, TRUE);
}

void CMainDlg::OnHelpButton() {
    ShellExecuteW(m_hWnd, L"open", platform::ToWide(HELP_URL).c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

void CMainDlg::OnEncryptFiles() { RunPickedFiles(WALK_ENCRYPT); }

void CMainDlg::OnDecryptFiles() { RunPickedFiles(WALK_DECRYPT); }

void CMainDlg::OnEncryptFolder() { RunPickedFolder(WALK_ENCRYPT); }

void CMainDlg::OnDecryptFolder() { RunPickedFolder(WALK_DECRYPT); }

void CMainDlg::RunPickedFiles(WalkMode mode) {
    CFileDialogEx picker(true, DEFAULT_EXTENSION, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, FILE_FILTER,
                         m_hWnd);
    std::vector<wchar_t> names(NAME_BUFFER_SIZE, L'\0');
    picker.m_ofn.lpstrFile = names.data();
    picker.m_ofn.nMaxFile = NAME_BUFFER_SIZE;
    if (picker.DoModal() != IDOK) return;
    const std::string password = AskPassword(mode, *this);
    if (password.empty()) return;

    std::vector<std::string> paths;
    for (const wchar_t* position = picker.GetStartPosition(); position != nullptr;)
        paths.push_back(picker.GetNextPathName(position));
    StartBatch(
        [this, paths, mode, password] {
            BeginBatch();
            SetProgressRange(static_cast<int>(paths.size()));
            RunFiles(paths, mode, password);
            EndBatch(mode);
        },
        mode == WALK_ENCRYPT ? IDC_ENCRYPT_FILES : IDC_DECRYPT_FILES);
}

void CMainDlg::RunPickedFolder(WalkMode mode) {
    const char* title = mode == WALK_ENCRYPT ? "选择需要加密的目录" : "选择需要解密的目录";
    CFolderDialog browser(title, nullptr, m_hWnd, FOLDER_BROWSER_FLAGS);
    if (browser.DoModal() != 1) return;
    const std::string folder = browser.GetFolderPath() + "\\";
    if (CRefusedFolders().Refuses(folder)) {
        ShowMessage(REFUSED_FOLDER_TEXT + browser.GetFolderPath());
        return;
    }
    const std::string password = AskPassword(mode, *this);
    if (password.empty()) return;

    StartBatch([this, folder, mode,
                password] { RunConfirmed({folder}, mode, [&] { WalkFolder(folder, mode, password); }); },
               mode == WALK_ENCRYPT ? IDC_ENCRYPT_FOLDER : IDC_DECRYPT_FOLDER);
}

void CMainDlg::SetStartPaths(std::vector<std::string> paths, std::optional<WalkMode> mode) {
    m_queue.Add(mode, paths);
}

bool CMainDlg::OnCopyData(const COPYDATASTRUCT* data) {
    if (data == nullptr || data->dwData != START_HANDOVER_DATA || data->lpData == nullptr) return false;
    std::optional<WalkMode> mode;
    std::vector<std::string> paths;
    if (!UnpackStart(std::string(static_cast<const char*>(data->lpData), data->cbData), mode, paths)) return false;
    m_queue.Add(mode, paths);
    // Not from inside the sender's call: it waits for the answer.
    PostMessageW(m_hWnd, WM_START_PATHS, 0, 0);
    return true;
}

void CMainDlg::RunQueuedBatch() {
    if (m_queue.Empty()) {
        KillTimer(m_hWnd, QUEUE_TIMER_ID);
        return;
    }
    if (m_bAskingForQueue || m_batch.Running()) return;
    // Under a dialog of the window (a picker, a question) the paths wait for it to close.
    if (!IsWindowEnabled(m_hWnd)) {
        SetTimer(m_hWnd, QUEUE_TIMER_ID, QUEUE_TIMER_PERIOD, nullptr);
        return;
    }
    KillTimer(m_hWnd, QUEUE_TIMER_ID);
    // A dialog shows itself once its queue is empty: the window comes before the questions.
    ShowWindow(m_hWnd, SW_SHOW);
    UpdateWindow(m_hWnd);
    m_bAskingForQueue = true;
    std::optional<WalkMode> mode = m_queue.Front()->mode;
    if (!mode) {
        CModeChoiceDlg choice(m_hWnd);
        if (choice.DoModal() == IDOK) mode = choice.m_nMode;
    }
    const std::string password = mode ? AskPassword(*mode, *this) : std::string();
    m_bAskingForQueue = false;
    // Starts that came while the questions were open are in the batch now.
    const QueuedBatch batch = m_queue.TakeFront();
    if (!password.empty() && !RefusesAFolder(batch.paths)) RunBatchOfPaths(batch.paths, *mode, password);
    if (!m_queue.Empty()) PostMessageW(m_hWnd, WM_START_PATHS, 0, 0);
}

void CMainDlg::OnDropFiles(HDROP drop) {
    std::vector<std::string> paths;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT index = 0; index < count; ++index) {
        std::wstring path(DragQueryFileW(drop, index, nullptr, 0) + 1, L'\0');
        path.resize(DragQueryFileW(drop, index, &path[0], static_cast<UINT>(path.size())));
        if (!path.empty()) paths.push_back(platform::FromWide(path));
    }
    DragFinish(drop);
    // A drop is a batch command: not while a dialog of the window is open, and not under a
    // running batch, which is told.
    if (paths.empty() || !IsWindowEnabled(m_hWnd)) return;
    if (m_batch.Running())
        AppMessageBox(DROP_DURING_BATCH);
    else
        RunGivenPaths(paths, std::nullopt);
}

void CMainDlg::RunGivenPaths(const std::vector<std::string>& paths, std::optional<WalkMode> mode) {
    if (paths.empty()) return;
    if (!mode) {
        CModeChoiceDlg choice(m_hWnd);
        if (choice.DoModal() != IDOK) return;
        mode = choice.m_nMode;
    }
    if (RefusesAFolder(paths)) return;
    const std::string password = AskPassword(*mode, *this);
    if (password.empty()) return;
    RunBatchOfPaths(paths, *mode, password);
}

bool CMainDlg::RefusesAFolder(const std::vector<std::string>& paths) {
    const CRefusedFolders refused;
    for (const std::string& path : paths) {
        if (platform::IsFolder(path) && refused.Refuses(path)) {
            ShowMessage(REFUSED_FOLDER_TEXT + path);
            return true;
        }
    }
    return false;
}

void CMainDlg::RunBatchOfPaths(const std::vector<std::string>& paths, WalkMode mode, const std::string& password) {
    // Dropped or given paths have no button of their own: the focus goes to the first one.
    StartBatch([this, paths, mode,
                password] { RunConfirmed(paths, mode, [&] { RunPaths(paths, mode, password); }); },
               IDC_ENCRYPT_FOLDER);
}

void CMainDlg::RunConfirmed(const std::vector<std::string>& paths, WalkMode mode, const std::function<void()>& run) {
    std::string before;
    OnWindowThread([&] { before = m_status.GetWindowText(); });
    SetStatusText(COUNTING_TEXT);
    BatchSize size;
    for (const std::string& path : paths) size.Add(path);
    if (size.files > CONFIRM_ABOVE_FILES && !ConfirmMany(mode, size.files, size.bytes)) {
        SetStatusText(before);
        return;
    }
    BeginBatch();
    SetProgressRange(size.files);
    run();
    EndBatch(mode);
    // A path that names nothing ends it before any line or text of its own.
    if (BatchStopped()) RestoreStatusIfCounting(before);
}

void CMainDlg::RestoreStatusIfCounting(const std::string& before) {
    OnWindowThread([&] {
        if (m_status.GetWindowText() == COUNTING_TEXT) m_status.SetWindowText(before);
    });
}

bool CMainDlg::ConfirmMany(WalkMode mode, int files, uint64_t bytes) {
    bool yes = false;
    OnWindowThread([&] { yes = AppAskYesNo(m_hWnd, ConfirmText(mode, files, bytes)); });
    return yes;
}

void CMainDlg::ToggleShellEntry(const ShellEntry& entry) {
    const bool done = entry.exists() ? entry.remove() : entry.create();
    if (!done) ShowMessage(entry.failedText);
    ShowShellEntryItem(GetSystemMenu(m_hWnd, FALSE), entry);
}

void CMainDlg::ShowShellEntryItem(HMENU systemMenu, const ShellEntry& entry) const {
    if (systemMenu == nullptr) return;
    const std::wstring text = platform::ToWide(entry.exists() ? entry.removeText : entry.addText);
    ModifyMenuW(systemMenu, entry.command, MF_BYCOMMAND | MF_STRING, entry.command, text.c_str());
}

void CMainDlg::StartBatch(std::function<void()> work, int starter) {
    m_bStopAsked = false;
    m_nFilesDone = 0;
    m_nBatchStarter = starter;
    for (ListId list : {LIST_SUCCESS, LIST_FAIL}) m_batchExtents[ExtentIndex(list)] = List(list).GetHorizontalExtent();
    EnableBatchControls(false);
    if (!m_batch.Start(std::move(work), m_hWnd, WM_BATCH_DONE)) {
        EnableBatchControls(true);
        return;
    }
    SetTimer(m_hWnd, VIEW_TIMER_ID, VIEW_TIMER_PERIOD, nullptr);
}

void CMainDlg::OnBatchDone() {
    m_batch.Join();
    KillTimer(m_hWnd, VIEW_TIMER_ID);
    ShowQueuedUpdates(true);
    ShowBar(true);
    EnableBatchControls(true);
    if (m_bCloseAfterBatch) {
        EndDialog(IDCANCEL);
        return;
    }
    if (!m_queue.Empty()) PostMessageW(m_hWnd, WM_START_PATHS, 0, 0);
}

void CMainDlg::EnableBatchControls(bool idle) {
    for (int id : {IDC_ENCRYPT_FOLDER, IDC_ENCRYPT_FILES, IDC_DECRYPT_FILES, IDC_DECRYPT_FOLDER, IDC_SAVE_LOG})
        EnableWindow(GetDlgItem(m_hWnd, id), idle ? TRUE : FALSE);
    EnableWindow(GetDlgItem(m_hWnd, IDC_STOP_BATCH), idle ? FALSE : TRUE);
    // A disabled button loses the focus, and a window without one loses Enter, Space and
    // Escape to whatever comes: under the batch 停止 has it, after it the batch's button.
    FocusControl(idle ? m_nBatchStarter : IDC_STOP_BATCH);
}

void CMainDlg::FocusControl(int id) {
    HWND control = GetDlgItem(m_hWnd, id);
    // Not from under an open dialog of the window: its owner gets the focus back when it closes.
    if (control == nullptr || !IsWindowEnabled(m_hWnd)) return;
    SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

void CMainDlg::OnStopBatch() {
    m_bStopAsked = true;
    EnableWindow(GetDlgItem(m_hWnd, IDC_STOP_BATCH), FALSE);
}

void CMainDlg::OnCancel() {
    if (!m_batch.Running()) {
        EndDialog(IDCANCEL);
        return;
    }
    if (m_bCloseAfterBatch) return;
    if (!AppAskYesNo(m_hWnd, STOP_QUESTION)) return;
    // The batch may have ended while the question was open.
    if (!m_batch.Running()) {
        EndDialog(IDCANCEL);
        return;
    }
    m_bCloseAfterBatch = true;
    OnStopBatch();
}

void CMainDlg::OnWindowThread(const std::function<void()>& call) const {
    if (IsWindowThread())
        call();
    else
        SendMessageW(m_hWnd, WM_RUN_ON_WINDOW, 0, reinterpret_cast<LPARAM>(&call));
}

void CMainDlg::ShowUpdate(ViewUpdate update) {
    if (IsWindowThread()) {
        ShowQueuedUpdates(true);
        ApplyUpdate(update);
        ShowBar(true);
        if (update.kind == ViewUpdate::ADD_LINE) ShowNewestLine(List(update.list));
    } else if (update.kind == ViewUpdate::FILE_BYTES) {
        // A long file's steps are few (one a percent) and each one is to be seen: handed over
        // as it comes, drawn with the window's next paint.
        OnWindowThread([&] {
            ApplyUpdate(update);
            ShowBar(true);
        });
    } else {
        m_viewQueue.Push(std::move(update));
    }
}

void CMainDlg::ShowQueuedUpdates(bool all) {
    const DWORD start = GetTickCount();
    bool more = false;
    std::vector<ViewUpdate> updates = m_viewQueue.Take(all ? SIZE_MAX : UPDATES_PER_STEP, more);
    if (updates.empty()) return;
    bool grew[2] = {};
    {
        CRedrawPause success(m_listSuccess.GetSafeHwnd()), failure(m_listFail.GetSafeHwnd());
        for (;;) {
            for (const ViewUpdate& update : updates) {
                ApplyUpdate(update);
                if (update.kind == ViewUpdate::ADD_LINE) grew[ExtentIndex(update.list)] = true;
            }
            if (!more || GetTickCount() - start >= VIEW_UPDATE_BUDGET_MS) break;
            updates = m_viewQueue.Take(UPDATES_PER_STEP, more);
        }
        // Scrolled before it is drawn again: one paint, no scrolling of what is on screen.
        for (ListId list : {LIST_SUCCESS, LIST_FAIL})
            if (grew[ExtentIndex(list)]) ShowNewestLine(List(list));
    }
    // The rest comes with the next message, after whatever waits to be answered.
    if (more) PostMessageW(m_hWnd, WM_VIEW_UPDATES, 0, 0);
    ShowBar(all);
}

void CMainDlg::ApplyUpdate(const ViewUpdate& update) {
    switch (update.kind) {
    case ViewUpdate::ADD_LINE:
        List(update.list).AddString(update.text);
        break;
    case ViewUpdate::CLEAR_LIST:
        List(update.list).ResetContent();
        break;
    case ViewUpdate::SET_EXTENT:
        List(update.list).SetHorizontalExtent(update.value);
        break;
    case ViewUpdate::STATUS_TEXT:
        m_status.SetWindowText(update.text);
        break;
    case ViewUpdate::BAR_RANGE:
        m_nFilesTotal = update.value;
        m_bar = {update.value, 0};
        break;
    case ViewUpdate::FILE_DONE:
        m_bar = {m_nFilesTotal, update.value};
        break;
    case ViewUpdate::FILE_BYTES:
        // A long file takes the bar over in thousandths of its bytes until its job is done.
        m_bar = {BAR_BYTES_RANGE, update.value};
        break;
    }
}

void CMainDlg::ShowBar(bool now) {
    HWND bar = GetDlgItem(m_hWnd, IDC_BATCH_PROGRESS);
    const bool rangeShown =
        SendMessageW(bar, PBM_GETRANGE, TRUE, 0) == 0 && SendMessageW(bar, PBM_GETRANGE, FALSE, 0) == m_bar.range;
    // A new range (a long file's bytes, or files again) is shown at once, steps of files a few
    // times a second.
    if (rangeShown && !now && GetTickCount() - m_nBarShownAt < BAR_PERIOD_MS) return;
    if (rangeShown && SendMessageW(bar, PBM_GETPOS, 0, 0) == m_bar.position) return;
    m_nBarShownAt = GetTickCount();
    CRedrawPause pause(bar);
    if (!rangeShown) SendMessageW(bar, PBM_SETRANGE32, 0, m_bar.range);
    SendMessageW(bar, PBM_SETPOS, m_bar.position, 0);
}

void CMainDlg::SetProgressRange(int files) { ShowUpdate({ViewUpdate::BAR_RANGE, LIST_SUCCESS, files, {}}); }

void CMainDlg::FileJobDone() { ShowUpdate({ViewUpdate::FILE_DONE, LIST_SUCCESS, ++m_nFilesDone, {}}); }

void CMainDlg::FileProgress(int64_t done, int64_t total) {
    if (total < BAR_BYTES_FROM) return;
    ShowUpdate({ViewUpdate::FILE_BYTES, LIST_SUCCESS, static_cast<int>(done * BAR_BYTES_RANGE / total), {}});
}

void CMainDlg::OnSaveLog() {
    CFileDialogEx picker(false, DEFAULT_EXTENSION, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, FILE_FILTER,
                         m_hWnd);
    if (picker.DoModal() != IDOK) return;
    const std::string message = SaveLogMessage(SaveLogs(picker.GetPathName()));
    if (!message.empty()) ShowMessage(message);
}

void CMainDlg::ShowMessage(const std::string& text) {
    OnWindowThread([&] { AppMessageBox(text); });
}

void CMainDlg::AddListLine(ListId list, const std::string& line) { ShowUpdate({ViewUpdate::ADD_LINE, list, 0, line}); }

void CMainDlg::ClearList(ListId list) { ShowUpdate({ViewUpdate::CLEAR_LIST, list, 0, {}}); }

int CMainDlg::ListCount(ListId list) const {
    int count = 0;
    OnWindowThread([&] { count = List(list).GetCount(); });
    return count;
}

std::string CMainDlg::ListLine(ListId list, int index) const {
    std::string line;
    OnWindowThread([&] { line = List(list).GetText(index); });
    return line;
}

void CMainDlg::SetStatusText(const std::string& text) { ShowUpdate({ViewUpdate::STATUS_TEXT, LIST_SUCCESS, 0, text}); }

int CMainDlg::MeasureLineWidth(const std::string& line) { return m_lineMeasure.Width(line); }

int CMainDlg::ListExtent(ListId list) const {
    return IsWindowThread() ? List(list).GetHorizontalExtent() : m_batchExtents[ExtentIndex(list)];
}

void CMainDlg::SetListExtent(ListId list, int pixels) {
    if (!IsWindowThread()) m_batchExtents[ExtentIndex(list)] = pixels;
    ShowUpdate({ViewUpdate::SET_EXTENT, list, pixels, {}});
}
