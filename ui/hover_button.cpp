/*
 * Paints a push button by itself and tracks the mouse for its hover look. PreSubclassWindow gives
 * the window its owner-draw type and rounded region; WindowProc then sorts messages to handlers
 * that keep m_bOver and m_bTracking and ask for a repaint. The repaint comes back as a reflected
 * draw request, for which DrawItem builds the whole picture in a memory buffer. It refreshes
 * m_bFocus and m_bHighlight from the item state before the drawing helpers read them.
 */
#include "ui/hover_button.h"

#include <commctrl.h>

namespace {

const int GRADIENT_STEPS = 64;
const DWORD OWNER_DRAW = BS_OWNERDRAW;                     // 0x0B

HPEN FramePen(int width, COLORREF colour) { return CreatePen(PS_INSIDEFRAME, ScaleToScreen(width), colour); }

// What the parent paints under its children: the buffer starts black, and not every system
// clips a child to its region, so the corners outside the outline get this first.
void FillParentBackground(HWND button, HDC dc, const RECT& rect) {
    HWND parent = GetParent(button);
    // The brush stays the parent's property, so it is used here and not deleted; a null answer
    // falls back to the system's button face.
    auto brush = reinterpret_cast<HBRUSH>(
        SendMessageW(parent, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(parent)));
    FillRect(dc, &rect, brush != nullptr ? brush : GetSysColorBrush(COLOR_BTNFACE));
}

}  // namespace

CHoverButton::CHoverButton()
    : m_nCorner(ScaleToScreen(5)),
      m_penFrame(FramePen(1, RGB(0, 0, 0))),
      m_penHoverLeft(FramePen(3, RGB(250, 196, 88))),
      m_penHoverRight(FramePen(3, RGB(251, 202, 106))),
      m_penHoverTop(FramePen(2, RGB(252, 210, 121))),
      m_penHoverBottom(FramePen(2, RGB(229, 151, 0))),
      m_penFocusLeft(FramePen(3, RGB(153, 198, 252))),
      m_penFocusRight(FramePen(3, RGB(162, 189, 252))),
      m_penFocusTop(FramePen(2, RGB(162, 201, 255))),
      m_penFocusBottom(FramePen(2, RGB(162, 201, 255))) {}

void CHoverButton::PreSubclassWindow() {
    SetWindowLongW(m_hWnd, GWL_STYLE, GetWindowLongW(m_hWnd, GWL_STYLE) | OWNER_DRAW);
    RECT client;
    GetClientRect(m_hWnd, &client);
    SetRoundWindowRegion(m_hWnd, client, m_nCorner, true);
}

LRESULT CHoverButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEMOVE:
        return OnMouseMove(wParam, lParam);
    case WM_MOUSELEAVE:
        return OnMouseLeave();
    case WM_MOUSEHOVER:
        return OnMouseHover();
    case WM_ERASEBKGND:
        return OnEraseBkgnd();
    case WM_GETDLGCODE:
        return OnGetDlgCode(wParam, lParam);
    case BM_SETSTYLE:
        return OnSetStyle(wParam, lParam);
    default:
        return Default(message, wParam, lParam);
    }
}

LRESULT CHoverButton::OnMouseMove(WPARAM wParam, LPARAM lParam) {
    // One request serves a whole visit of the mouse: the flag stays set until WM_MOUSELEAVE, so
    // further moves do not restart the hover timer. A failed call leaves it false and the next
    // move tries again.
    if (!m_bTracking) {
        TRACKMOUSEEVENT track = {sizeof(track), TME_HOVER | TME_LEAVE, m_hWnd, 1};
        m_bTracking = _TrackMouseEvent(&track) != FALSE;
    }
    return Default(WM_MOUSEMOVE, wParam, lParam);
}

LRESULT CHoverButton::OnMouseHover() {
    m_bOver = true;
    Invalidate();
    return 0;
}

LRESULT CHoverButton::OnMouseLeave() {
    m_bOver = false;
    // The system drops a tracking request once it has reported the leave; clearing the flag lets
    // the next move ask anew.
    m_bTracking = false;
    Invalidate();
    return 0;
}

LRESULT CHoverButton::OnGetDlgCode(WPARAM wParam, LPARAM lParam) {
    // Answering as a default push button makes the dialog manager move the default state with
    // BM_SETSTYLE, which OnSetStyle then filters.
    return Default(WM_GETDLGCODE, wParam, lParam) | DLGC_DEFPUSHBUTTON;
}

// The dialog manager switches default-button state with BM_SETSTYLE; keep the owner-draw type.
LRESULT CHoverButton::OnSetStyle(WPARAM style, LPARAM redraw) {
    // Clearing 0x04 matters because it would turn 0x0B into 0x0F, another button type. A request
    // for the default style, 0x01, comes out as 0x0B.
    const WPARAM kept = (style & ~static_cast<WPARAM>(0x04 | 0x10)) | OWNER_DRAW;
    return Default(BM_SETSTYLE, kept, redraw);
}

// Everything is painted by DrawItem, from a buffer in one blit.
LRESULT CHoverButton::OnEraseBkgnd() { return TRUE; }

bool CHoverButton::OnReflectedCommand(UINT code) { return code == BN_CLICKED && OnClicked(); }

// The focus moves to the clicked button; the parent's handler still runs.
bool CHoverButton::OnClicked() {
    SetFocus(m_hWnd);
    return false;
}

bool CHoverButton::OnReflectedDrawItem(const DRAWITEMSTRUCT& item) {
    DrawItem(item);
    return true;
}

void CHoverButton::DrawItem(const DRAWITEMSTRUCT& item) {
    CMemoryDC buffer(item.hDC, item.rcItem);
    HDC dc = buffer.Get();
    {
        CSaveDC saved(dc);
        FillParentBackground(m_hWnd, dc, item.rcItem);
        {
            CSelectObject pen(dc, m_penFrame.Get());
            const RECT& r = item.rcItem;
            RoundRect(dc, r.left, r.top, r.right, r.bottom, m_nCorner, m_nCorner);
        }
        m_bFocus = (item.itemState & ODS_FOCUS) != 0;
        // Wider than m_bFocus: a pressed or default button gets the highlighted gradient too, but
        // no blue edges.
        m_bHighlight = (item.itemState & (ODS_FOCUS | ODS_SELECTED | ODS_DEFAULT)) != 0;

        RECT inner = item.rcItem;
        InflateRect(&inner, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
        FillGradient(dc, inner);
        if (m_bOver || m_bFocus) DrawInnerBorder(dc, inner);
        DrawCaption(dc, inner, item.itemState);
    }
    buffer.Flush();
}

COLORREF CHoverButton::GradientColor(int i) const {
    const int blueDivisor = m_bHighlight ? (m_bOver ? 3 : 4) : 5;
    // Smaller divisors darken faster. At the last step, 63, a resting button is RGB(234, 234,
    // 243), bluish; a hovered and highlighted one is RGB(240, 240, 234), slightly yellow.
    const int greyDivisor = m_bOver ? 4 : 3;
    const int grey = 255 - i / greyDivisor;
    return RGB(grey, grey, 255 - i / blueDivisor);
}

void CHoverButton::FillGradient(HDC dc, const RECT& rect) {
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    if (h <= 0) return;
    CBrush brushes[GRADIENT_STEPS];
    for (int i = 0; i < GRADIENT_STEPS; ++i) brushes[i].Reset(CreateSolidBrush(GradientColor(i)));
    // For a button 23 pixels high with a 2-pixel edge, h is 19 and the rows run from 2 to 21: row
    // 2 takes step 63 * 2 / 19 = 6, while row 21 would give 69 and is held at 63.
    for (int y = rect.top; y <= h + 2; ++y) {
        // The last rows would index past the table: they take its last colour.
        int step = (GRADIENT_STEPS - 1) * y / h;
        if (step > GRADIENT_STEPS - 1) step = GRADIENT_STEPS - 1;
        const RECT row = {rect.left, y, w + 2, y + 1};
        FillRect(dc, &row, brushes[step].Get());
    }
}

void CHoverButton::DrawInnerBorder(HDC dc, const RECT& rect) {
    // Hover wins over focus: a focused button under the mouse shows the orange edges and no focus
    // rectangle.
    const bool focusLook = m_bFocus && !m_bOver;
    HPEN left = focusLook ? m_penFocusLeft.Get() : m_penHoverLeft.Get();
    HPEN right = focusLook ? m_penFocusRight.Get() : m_penHoverRight.Get();
    HPEN top = focusLook ? m_penFocusTop.Get() : m_penHoverTop.Get();
    HPEN bottom = focusLook ? m_penFocusBottom.Get() : m_penHoverBottom.Get();

    POINT previous;
    MoveToEx(dc, rect.left, rect.bottom - 1, &previous);
    HGDIOBJ previousPen = SelectObject(dc, left);
    LineTo(dc, rect.left, rect.top + 1);
    MoveToEx(dc, rect.right - 1, rect.bottom - 1, nullptr);
    SelectObject(dc, right);
    LineTo(dc, rect.right - 1, rect.top);
    MoveToEx(dc, rect.left - 1, rect.top, nullptr);
    SelectObject(dc, top);
    LineTo(dc, rect.right - 1, rect.top);
    MoveToEx(dc, rect.left, rect.bottom, nullptr);
    SelectObject(dc, bottom);
    LineTo(dc, rect.right - 1, rect.bottom);
    SelectObject(dc, previousPen);
    MoveToEx(dc, previous.x, previous.y, nullptr);

    // DrawFocusRect inverts pixels, so a second call on the same picture would erase it; here the
    // gradient has just been repainted.
    if (focusLook) DrawFocusRect(dc, &rect);
}

void CHoverButton::DrawCaption(HDC dc, const RECT& rect, UINT state) {
    // At most 258 characters arrive, as the count of 259 includes the terminator.
    wchar_t text[260] = {};
    ::GetWindowTextW(m_hWnd, text, 259);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
    CSelectObject selected(dc, font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT));
    SIZE extent = {};
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &extent);
    int x = (rect.left + rect.right) / 2 - extent.cx / 2;
    int y = (rect.top + rect.bottom) / 2 - extent.cy / 2;
    if (state & ODS_SELECTED) {
        ++x;
        ++y;
    }
    const int previousMode = SetBkMode(dc, TRANSPARENT);
    const UINT look = (state & ODS_DISABLED) ? DSS_DISABLED : DSS_NORMAL;
    DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(text), 0, x, y, extent.cx, extent.cy,
               DST_PREFIXTEXT | look);
    SetBkMode(dc, previousMode);
}
