/*
 * Shows a skinned notice window and passes its mouse events to m_model, whose reactions Carry puts
 * into effect. Compose draws the whole picture into m_back; Refresh copies it straight to a
 * visible window, and WM_ERASEBKGND and WM_PAINT copy it when the system asks. WindowProc finds
 * the object through a window property, so messages reach HandleMessage only between Create and
 * WM_NCDESTROY. Create makes the items that SetContent fills, so it comes first. Destroying the
 * window drops the items and the back buffer but keeps the skin, and the same object can then open
 * another window.
 */
#include "news/news_popup.h"

#include <shellapi.h>

#include <utility>

#include "platform/system.h"
#include "platform/wide_win.h"

namespace {

// Both rectangles are in the skin bitmap's own pixels and are never scaled to the screen; the
// centre is 10 wide and 5 high.
const PopupRect FRAME_TEMPLATE = {0, 0, 80, 60};
const PopupRect FRAME_CENTRE = {35, 25, 45, 30};
const UINT CAPTION_FORMAT = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_WORD_ELLIPSIS;
const UINT TITLE_FORMAT = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_WORD_ELLIPSIS;
const UINT DESCRIPTION_FORMAT = DT_WORDBREAK | DT_NOPREFIX | DT_WORD_ELLIPSIS;

HINSTANCE ProgramModule() { return GetModuleHandleW(nullptr); }

// The static string keeps the returned pointer valid for every later call that registers, creates
// or unregisters by this name.
const wchar_t* PopupClass() {
    static const std::wstring name = platform::ToWide(NEWS_POPUP_CLASS);
    return name.c_str();
}

const wchar_t* PopupProperty() {
    static const std::wstring name = platform::ToWide(NEWS_POPUP_PROPERTY);
    return name.c_str();
}

void DrawUtf8Text(HDC dc, const std::string& text, RECT& area, UINT format) {
    const std::wstring wide = platform::ToWide(text);
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &area, format);
}

// Copies the font's description and changes only its weight. The caller owns the new font; null
// when the description cannot be read or the font cannot be made.
HFONT BoldTwin(HFONT font) {
    LOGFONTW description = {};
    if (GetObjectW(font, sizeof(description), &description) == 0) return nullptr;
    description.lfWeight = FW_BOLD;
    return CreateFontIndirectW(&description);
}

}  // namespace

// m_hFont is declared before m_boldFont and so is set before BoldTwin reads it; it is a stock
// font, which needs no deletion.
CNewsPopup::CNewsPopup()
    : m_hArrowCursor(LoadCursor(nullptr, IDC_ARROW)),
      m_hHandCursor(LoadCursor(nullptr, IDC_HAND)),
      m_hFont(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))),
      m_boldFont(BoldTwin(m_hFont)),
      m_dpi(ScreenDpi()) {}

CNewsPopup::~CNewsPopup() {
    // The window goes first, so no message reaches a half-destroyed object.
    if (IsValid()) DestroyWindow(m_hWnd);
    // The class holds our icon as its small icon; it must not outlive it.
    if (m_bRegisteredClass) UnregisterClassW(PopupClass(), ProgramModule());
}

bool CNewsPopup::LoadSkin(UINT bitmapId, COLORREF captionColour) {
    CBitmap bitmap(static_cast<HBITMAP>(
        LoadImageW(ProgramModule(), MAKEINTRESOURCEW(bitmapId), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR)));
    if (!m_skin.Select(std::move(bitmap))) return false;
    m_crCaption = captionColour;
    // Does nothing when the skin is loaded before Create; with a window open it redraws at once in
    // the new skin.
    Refresh();
    return true;
}

bool CNewsPopup::Create(const std::string& text, int width, int height) {
    if (IsValid()) return false;
    // Fetched before the class is registered, because RegisterWindowClass puts this icon into the
    // class. It is kept for later windows of this object.
    if (m_appIcon.Get() == nullptr) {
        const std::wstring program = platform::ToWide(platform::ProgramPath());
        SHFILEINFOW info = {};
        if (SHGetFileInfoW(program.c_str(), 0, &info, sizeof(info), SHGFI_ICON | SHGFI_SMALLICON) != 0)
            m_appIcon.Reset(info.hIcon);
    }
    if (!RegisterWindowClass()) return false;
    HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, PopupClass(), platform::ToWide(text).c_str(),
                                WS_POPUP | WS_SYSMENU, 0, 0, ToScreen(width), ToScreen(height), nullptr, nullptr,
                                ProgramModule(), nullptr);
    if (hwnd == nullptr) return false;
    m_hWnd = hwnd;
    // Messages sent during CreateWindowExW find no property and get the default handling. From
    // here on they reach HandleMessage, which uses m_hWnd, so that is set first.
    SetPropW(hwnd, PopupProperty(), this);
    m_width = width;
    m_height = height;
    m_model.MakeItems(width, height);
    SetRoundWindowRegion(hwnd, RECT{0, 0, ToScreen(width) + 1, ToScreen(height) + 1}, ToScreen(5), false);
    return true;
}

// A class that is already registered is used as it is and leaves the flag alone, so only the
// object that registered the class unregisters it.
bool CNewsPopup::RegisterWindowClass() {
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExW(ProgramModule(), PopupClass(), &existing)) return true;
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &CNewsPopup::WindowProc;
    windowClass.hInstance = ProgramModule();
    windowClass.hCursor = m_hArrowCursor;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = PopupClass();
    windowClass.hIconSm = m_appIcon.Get();
    m_bRegisteredClass = RegisterClassExW(&windowClass) != 0;
    return m_bRegisteredClass;
}

bool CNewsPopup::SetContent(const std::string& title, const std::string& description, const std::string& link) {
    if (!m_model.SetContent(title, description, link)) return false;
    Refresh();
    return true;
}

void CNewsPopup::ShowAtCorner() {
    if (!IsValid()) return;
    RECT client = {};
    GetClientRect(m_hWnd, &client);
    RECT workArea = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    // The window has no border, so its client size is its full size: 250 x 180 in a work area
    // ending at 1920, 1040 goes to 1670, 860. The zero size is ignored because of SWP_NOSIZE.
    SetWindowPos(m_hWnd, nullptr, workArea.right - client.right, workArea.bottom - client.bottom, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
    ShowWindow(m_hWnd, SW_SHOW);
    UpdateWindow(m_hWnd);
}

bool CNewsPopup::IsValid() {
    if (m_hWnd == nullptr) return false;
    if (!IsWindow(m_hWnd)) {
        m_hWnd = nullptr;
        return false;
    }
    return true;
}

// The back buffer is recomposed even while the window is hidden, so the first paint after showing
// has the current content. A visible window is updated directly, without waiting for WM_PAINT.
void CNewsPopup::Refresh() {
    if (!IsValid() || !Compose()) return;
    if (!IsWindowVisible(m_hWnd)) return;
    RECT client = {};
    GetClientRect(m_hWnd, &client);
    CWindowDC dc(m_hWnd);
    CopyBackBuffer(dc.Get(), client);
}

void CNewsPopup::CopyBackBuffer(HDC target, const RECT& area) {
    BitBlt(target, area.left, area.top, area.right - area.left, area.bottom - area.top, m_back.Get(), area.left,
           area.top, SRCCOPY);
}

bool CNewsPopup::Compose() {
    // Items exist from Create to WM_DESTROY; a late paint must not draw missing ones.
    if (!m_skin.HasBitmap() || m_model.ItemCount() < POPUP_ITEM_COUNT) return false;
    RECT client = {};
    GetClientRect(m_hWnd, &client);
    if (!m_back.HasBitmap()) {
        // The bitmap is made compatible with the screen, since one made from a fresh memory
        // context would be monochrome. It is made once per window and serves until WM_DESTROY.
        CWindowDC screen(nullptr);
        CBitmap bitmap(CreateCompatibleBitmap(screen.Get(), client.right, client.bottom));
        if (!m_back.Select(std::move(bitmap))) return false;
        SetBkMode(m_back.Get(), TRANSPARENT);
    }
    // The frame covers the whole window, so it is drawn first and the caption, buttons and texts
    // go over it.
    DrawFrame(PopupRect{0, 0, m_width, m_height}, FRAME_TEMPLATE, FRAME_CENTRE, POPUP_SKIN_KEY);
    DrawCaption();
    DrawButton(POPUP_CLOSE_ITEM);
    DrawButton(POPUP_VIEW_ITEM);
    DrawItemText(POPUP_TITLE_ITEM);
    DrawItemText(POPUP_DESCRIPTION_ITEM);
    return true;
}

// Source rectangles stay in bitmap pixels while destinations are scaled, so the blits do the
// stretching. Only slices marked transparent leave out the pixels of colour `key`.
void CNewsPopup::DrawFrame(const PopupRect& dest, const PopupRect& frame, const PopupRect& centre, COLORREF key) {
    for (const FrameSlice& slice : FrameSlices(dest, frame, centre)) {
        const PopupRect& s = slice.source;
        const PopupRect d = ToScreen(slice.dest);
        if (slice.transparent) {
            TransparentBlt(m_back.Get(), d.left, d.top, d.Width(), d.Height(), m_skin.Get(), s.left, s.top, s.Width(),
                           s.Height(), key);
        } else {
            StretchBlt(m_back.Get(), d.left, d.top, d.Width(), d.Height(), m_skin.Get(), s.left, s.top, s.Width(),
                       s.Height(), SRCCOPY);
        }
    }
}

void CNewsPopup::DrawCaption() {
    PopupRect caption = {8, 5, m_width - 50, 21};
    // The window's own small icon is preferred, then the shell's. With either, the text starts at
    // 33, clear of the icon's 8 to 24; with neither it starts at 8.
    HICON icon = reinterpret_cast<HICON>(SendMessageW(m_hWnd, WM_GETICON, ICON_SMALL, 0));
    if (icon == nullptr) icon = m_appIcon.Get();
    if (icon != nullptr) {
        DrawIconEx(m_back.Get(), ToScreen(8), ToScreen(5), icon, ToScreen(16), ToScreen(16), 0, nullptr, DI_NORMAL);
        caption.left = 33;
    }
    wchar_t text[256] = {};
    // The buffer's 256 places include the final null, so at most 255 characters are drawn. With an
    // empty caption the icon alone remains.
    const int length = GetWindowTextW(m_hWnd, text, 256);
    if (length <= 0) return;
    CSelectObject font(m_back.Get(), m_hFont);
    SetTextColor(m_back.Get(), m_crCaption);
    RECT area = ToScreenRect(caption);
    DrawTextW(m_back.Get(), text, length, &area, CAPTION_FORMAT);
}

void CNewsPopup::DrawButton(int item) {
    const PopupItem& button = m_model.Item(item);
    // The model picks the place in the skin to copy from; the size there is the button's unscaled
    // cx by cy.
    const PopupPoint source = m_model.ButtonSource(item);
    const PopupRect d = ToScreen(PopupRect{button.x, button.y, button.x + button.cx, button.y + button.cy});
    StretchBlt(m_back.Get(), d.left, d.top, d.Width(), d.Height(), m_skin.Get(), source.x, source.y, button.cx,
               button.cy, SRCCOPY);
}

void CNewsPopup::DrawItemText(int item) {
    const PopupItem& entry = m_model.Item(item);
    if (entry.text.empty()) return;
    const bool title = item == POPUP_TITLE_ITEM;
    CSelectObject font(m_back.Get(), title ? m_boldFont.Get() : m_hFont);
    SetTextColor(m_back.Get(), m_model.TextColour(item));
    RECT area = ToScreenRect(entry.rect);
    DrawUtf8Text(m_back.Get(), entry.text, area, title ? TITLE_FORMAT : DESCRIPTION_FORMAT);
}

void CNewsPopup::OnItemClick(int index) {
    const PopupClick click = m_model.ItemClick(index);
    if (click.openLink) ShellExecuteW(nullptr, L"Open", platform::ToWide(m_model.Link()).c_str(), nullptr, nullptr, SW_SHOW);
    // Posted, not destroyed here, so this handler ends before the window and its items go. The
    // default handling of WM_CLOSE then destroys the window.
    if (click.close) PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
}

void CNewsPopup::Carry(const PopupReaction& reaction, LPARAM position) {
    if (reaction.clickedItem != POPUP_NO_ITEM) {
        // Posted, so the click is handled after the current mouse message is finished.
        PostMessageW(m_hWnd, WM_POPUPITEMCLICK, static_cast<WPARAM>(reaction.clickedItem), position);
    }
    if (reaction.refresh) Refresh();
    if (reaction.cursorChanged) SetCursor(CurrentCursor());
    if (reaction.startDrag) {
        // Hand the press to the system as one on a caption: the user drags the window.
        ReleaseCapture();
        // This may not return until the drag ends, so the redraw and the cursor come before it.
        // GetMessagePos gives screen coordinates, which a non-client message needs, while
        // `position` is relative to the client area.
        SendMessageW(m_hWnd, WM_NCLBUTTONDOWN, HTCAPTION, static_cast<LPARAM>(GetMessagePos()));
    }
}

// MulDiv rounds to the nearest pixel: at 120 DPI a width of 250 is 312.5 and becomes 313.
int CNewsPopup::ToScreen(int units) const { return MulDiv(units, m_dpi, 96); }

// Edges are scaled, not widths, so neighbours that share an edge still meet after rounding. At 120
// DPI, 5 to 10 becomes 6 to 13, 7 wide, although 5 alone scales to 6.
PopupRect CNewsPopup::ToScreen(const PopupRect& r) const {
    return PopupRect{ToScreen(r.left), ToScreen(r.top), ToScreen(r.right), ToScreen(r.bottom)};
}

RECT CNewsPopup::ToScreenRect(const PopupRect& r) const {
    const PopupRect screen = ToScreen(r);
    return RECT{screen.left, screen.top, screen.right, screen.bottom};
}

// Unpacks x from the low word and y from the high one, scales each and packs them again: at 144
// DPI 300, 150 becomes 200, 100. The mask keeps x out of y's half.
uint32_t CNewsPopup::ToLayout(LPARAM position) const {
    const uint32_t word = static_cast<uint32_t>(position);
    const uint32_t x = static_cast<uint32_t>(MulDiv(static_cast<int>(word & 0xFFFF), 96, m_dpi));
    const uint32_t y = static_cast<uint32_t>(MulDiv(static_cast<int>(word >> 16), 96, m_dpi));
    return (x & 0xFFFF) | (y << 16);
}

HCURSOR CNewsPopup::CurrentCursor() const {
    return m_model.Cursor() == POPUP_HAND_CURSOR ? m_hHandCursor : m_hArrowCursor;
}

void CNewsPopup::ArmMouseLeave() {
    if (m_model.Tracking()) return;
    TRACKMOUSEEVENT request = {sizeof(request), TME_LEAVE, m_hWnd, 0};
    // Windows drops the request once it has sent WM_MOUSELEAVE, so it has to be made anew for each
    // visit. A failed request is stored as not tracking, and the next move tries again.
    m_model.SetTracking(TrackMouseEvent(&request) != FALSE);
}

LRESULT CNewsPopup::OnMouseEvent(UINT message, WPARAM wParam, LPARAM lParam,
                                 PopupReaction (CPopupModel::*event)(uint32_t position)) {
    const LRESULT result = DefWindowProcW(m_hWnd, message, wParam, lParam);
    // The model gets the position in layout units, while Carry gets the message's own, to pass on
    // with a click.
    Carry((m_model.*event)(ToLayout(lParam)), lParam);
    return result;
}

LRESULT CALLBACK CNewsPopup::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CNewsPopup* popup = static_cast<CNewsPopup*>(GetPropW(hwnd, PopupProperty()));
    if (popup == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    return popup->HandleMessage(message, wParam, lParam);
}

LRESULT CNewsPopup::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEMOVE:
        ArmMouseLeave();
        return OnMouseEvent(message, wParam, lParam, &CPopupModel::MouseMove);
    case WM_LBUTTONDOWN:
        return OnMouseEvent(message, wParam, lParam, &CPopupModel::LeftButtonDown);
    case WM_LBUTTONUP:
        return OnMouseEvent(message, wParam, lParam, &CPopupModel::LeftButtonUp);
    case WM_MOUSELEAVE:
        Carry(m_model.MouseLeave(), lParam);
        return DefWindowProcW(m_hWnd, message, wParam, lParam);
    case WM_SETCURSOR:
        SetCursor(CurrentCursor());
        // TRUE ends the handling here; the default would put the class's arrow back over the hand.
        return TRUE;
    case WM_ERASEBKGND: {
        // Without a skin or items there is nothing to compose, and the default fills in the
        // class's background brush.
        if (!m_back.HasBitmap() && !Compose()) return DefWindowProcW(m_hWnd, message, wParam, lParam);
        RECT client = {};
        GetClientRect(m_hWnd, &client);
        CopyBackBuffer(reinterpret_cast<HDC>(wParam), client);
        return 1;
    }
    case WM_PAINT: {
        if (!m_back.HasBitmap() && !Compose()) return DefWindowProcW(m_hWnd, message, wParam, lParam);
        RECT invalid = {};
        // Read before CPaintDC begins painting, which validates the window and would leave this
        // rectangle empty.
        GetUpdateRect(m_hWnd, &invalid, FALSE);
        CPaintDC dc(m_hWnd);
        CopyBackBuffer(dc.Get(), invalid);
        return 0;
    }
    case WM_POPUPITEMCLICK:
        OnItemClick(static_cast<int>(wParam));
        return 0;
    case WM_DESTROY: {
        const LRESULT result = DefWindowProcW(m_hWnd, message, wParam, lParam);
        // With the items gone Compose refuses, and with the buffer gone a late paint falls to the
        // default. The next window makes a buffer of its own size.
        m_model.ReleaseItems();
        m_back.Reset();
        return result;
    }
    case WM_NCDESTROY: {
        // The handle is copied because m_hWnd is cleared before the default call still needs it.
        // This is the window's last message, so the object is cut loose here and Create can
        // succeed again.
        HWND hwnd = m_hWnd;
        RemovePropW(hwnd, PopupProperty());
        m_hWnd = nullptr;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    default:
        return DefWindowProcW(m_hWnd, message, wParam, lParam);
    }
}
