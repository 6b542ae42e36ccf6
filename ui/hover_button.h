#pragma once
// An owner-drawn push button: rounded outline, light vertical gradient, orange inner
// edges while the mouse rests on it and blue ones with a focus rectangle when focused.
#include "fw/controls.h"
#include "fw/gdi.h"

class CHoverButton : public CButton {
public:
    CHoverButton();

    bool OnReflectedCommand(UINT code) override;
    bool OnReflectedDrawItem(const DRAWITEMSTRUCT& item) override;

protected:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual void DrawItem(const DRAWITEMSTRUCT& item);
    virtual void FillGradient(HDC dc, const RECT& rect);
    virtual void DrawInnerBorder(HDC dc, const RECT& rect);

private:
    LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseLeave();
    LRESULT OnMouseHover();
    LRESULT OnEraseBkgnd();
    bool OnClicked();
    LRESULT OnGetDlgCode(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetStyle(WPARAM style, LPARAM redraw);
    COLORREF GradientColor(int step) const;
    void DrawCaption(HDC dc, const RECT& rect, UINT state);

    int m_nCorner;  // the outline's and the region's corner, in pixels of the screen
    CPen m_penFrame;
    CPen m_penHoverLeft;
    CPen m_penHoverRight;
    CPen m_penHoverTop;
    CPen m_penHoverBottom;
    CPen m_penFocusLeft;
    CPen m_penFocusRight;
    CPen m_penFocusTop;
    CPen m_penFocusBottom;
    bool m_bOver = false;
    bool m_bTracking = false;
    bool m_bFocus = false;
    bool m_bHighlight = false;
};
