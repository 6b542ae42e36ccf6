#include "app/start_handover.h"

#include "jobs/batch_queue.h"
#include "platform/wide_win.h"

namespace {

// "Local\": this session's, so no other user's start reaches the window.
const wchar_t TURN_NAME[] = L"Local\\Ostrilan.Start";
const wchar_t PLACE_NAME[] = L"Local\\Ostrilan.Window";
// A first start that takes longer than this to show its window is treated as gone.
const DWORD TURN_WAIT_MS = 30000;
const UINT HANDOVER_TIMEOUT_MS = 10000;

// The window's handle as the first start wrote it; null when there is none.
HWND ReadPlace(HANDLE place) {
    if (place == nullptr) return nullptr;
    const void* view = MapViewOfFile(place, FILE_MAP_READ, 0, 0, sizeof(ULONG64));
    if (view == nullptr) return nullptr;
    const ULONG64 value = *static_cast<const volatile ULONG64*>(view);
    UnmapViewOfFile(view);
    return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(value));
}

}  // namespace

CStartHandover::CStartHandover() { m_hTurn = CreateMutexW(nullptr, FALSE, TURN_NAME); }

CStartHandover::~CStartHandover() {
    ReleaseTurn();
    if (m_hPlace != nullptr) CloseHandle(m_hPlace);
    if (m_hTurn != nullptr) CloseHandle(m_hTurn);
}

HWND CStartHandover::OpenWindow() const {
    HANDLE place = OpenFileMappingW(FILE_MAP_READ, FALSE, PLACE_NAME);
    HWND window = ReadPlace(place);
    if (place != nullptr) CloseHandle(place);
    return window != nullptr && IsWindow(window) ? window : nullptr;
}

bool CStartHandover::HandToOpenWindow(std::optional<WalkMode> mode, const std::vector<std::string>& paths) {
    if (m_hTurn == nullptr) return false;
    const DWORD waited = WaitForSingleObject(m_hTurn, TURN_WAIT_MS);
    // An abandoned turn is a first start that died: this one takes over.
    m_bHoldsTurn = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    HWND window = OpenWindow();
    if (window == nullptr || paths.empty()) return false;
    const std::string packed = PackStart(mode, paths);
    COPYDATASTRUCT data = {START_HANDOVER_DATA, static_cast<DWORD>(packed.size()), const_cast<char*>(packed.data())};
    DWORD_PTR taken = 0;
    const bool sent = SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                                          HANDOVER_TIMEOUT_MS, &taken) != 0;
    if (sent && taken == TRUE) {
        ReleaseTurn();
        return true;
    }
    return false;
}

void CStartHandover::Publish(HWND window) {
    if (m_hPlace == nullptr)
        m_hPlace = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(ULONG64), PLACE_NAME);
    if (m_hPlace != nullptr) {
        if (void* view = MapViewOfFile(m_hPlace, FILE_MAP_WRITE, 0, 0, sizeof(ULONG64))) {
            *static_cast<volatile ULONG64*>(view) = static_cast<ULONG64>(reinterpret_cast<ULONG_PTR>(window));
            UnmapViewOfFile(view);
        }
    }
    ReleaseTurn();
}

void CStartHandover::ReleaseTurn() {
    if (!m_bHoldsTurn) return;
    ReleaseMutex(m_hTurn);
    m_bHoldsTurn = false;
}
