#pragma once
// A static text in a colour of its own, the default GUI font, on the button face.
#include "fw/controls.h"
#include "fw/gdi.h"

class CColorLabel : public CStatic {
public:
    CColorLabel();

    // Redraws at once; returns the label for chaining.
    CColorLabel& SetTextColor(COLORREF colour);

    HBRUSH OnReflectedCtlColor(HDC dc, UINT type) override;

private:
    HBRUSH CtlColor(HDC dc, UINT type);

    COLORREF m_crText;
    CBrush m_hBrush;
    LOGFONTW m_lf;
    CFont m_font;
};
