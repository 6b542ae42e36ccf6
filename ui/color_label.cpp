/*
 * Colours a static text by answering its reflected colour message: the handler sets font, text
 * colour and transparent background on the device context, then returns the brush that fills the
 * area behind.
 */
#include "ui/color_label.h"

namespace {

LOGFONTW DefaultGuiFont() {
    LOGFONTW lf = {};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    return lf;
}

}  // namespace

// m_lf must be declared before m_font, which is created from it.
CColorLabel::CColorLabel()
    : m_crText(GetSysColor(COLOR_WINDOWTEXT)),
      m_hBrush(CreateSolidBrush(GetSysColor(COLOR_BTNFACE))),
      m_lf(DefaultGuiFont()),
      m_font(CreateFontIndirectW(&m_lf)) {}

CColorLabel& CColorLabel::SetTextColor(COLORREF colour) {
    m_crText = colour;
    if (m_hWnd != nullptr) RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return *this;
}

HBRUSH CColorLabel::OnReflectedCtlColor(HDC dc, UINT type) { return CtlColor(dc, type); }

HBRUSH CColorLabel::CtlColor(HDC dc, UINT type) {
    if (type == CTLCOLOR_STATIC) {
        SelectObject(dc, m_font.Get());
        ::SetTextColor(dc, m_crText);
        SetBkMode(dc, TRANSPARENT);
    }
    return m_hBrush.Get();
}
