#pragma once
// The news popup at the corner of the screen: a borderless, always-on-top window with no
// taskbar button, painted from one skin bitmap through a back buffer. The mouse state and
// the geometry live in CPopupModel; this class draws and carries out its reactions.
// Sizes and positions are given at 96 DPI and drawn at the screen's DPI.
#include <windows.h>

#include <string>

#include "fw/gdi.h"
#include "news/popup_model.h"

const UINT WM_POPUPITEMCLICK = WM_APP + 106;
const char NEWS_POPUP_CLASS[] = "Lumen_MiniNews";
const char NEWS_POPUP_PROPERTY[] = "LumenClassPtr";

class CNewsPopup {
public:
    CNewsPopup();
    ~CNewsPopup();
    CNewsPopup(const CNewsPopup&) = delete;
    CNewsPopup& operator=(const CNewsPopup&) = delete;

    // Loads the skin from a bitmap resource of the program; false leaves the old one.
    bool LoadSkin(UINT bitmapId, COLORREF captionColour);
    // False, with nothing changed, while a popup window is open or when none can be made.
    // The size is in pixels at 96 DPI; the window is that size scaled to the screen.
    bool Create(const std::string& text, int width, int height);
    // False, storing nothing, when there is no window.
    bool SetContent(const std::string& title, const std::string& description, const std::string& link);
    // Puts the window at the bottom-right corner of the work area and shows it.
    void ShowAtCorner();
    void SetCloseOnClick(bool close) { m_model.SetCloseOnClick(close); }

    // Whether a popup window is open; forgets a handle whose window is gone.
    bool IsValid();
    HWND Window() const { return m_hWnd; }
    const CPopupModel& Model() const { return m_model; }

private:
    void Refresh();
    bool Compose();
    void DrawFrame(const PopupRect& dest, const PopupRect& frame, const PopupRect& centre, COLORREF key);
    void DrawCaption();
    void DrawButton(int item);
    void DrawItemText(int item);
    void OnItemClick(int index);
    void Carry(const PopupReaction& reaction, LPARAM position);
    // From the model's 96-DPI units to the screen's pixels, and a message's position back.
    int ToScreen(int units) const;
    PopupRect ToScreen(const PopupRect& r) const;
    RECT ToScreenRect(const PopupRect& r) const;
    uint32_t ToLayout(LPARAM position) const;
    // The model's cursor as a system cursor.
    HCURSOR CurrentCursor() const;
    // Asks for WM_MOUSELEAVE unless the request is already armed.
    void ArmMouseLeave();
    // Default first, then the model's reaction to the event at the message's position.
    LRESULT OnMouseEvent(UINT message, WPARAM wParam, LPARAM lParam,
                         PopupReaction (CPopupModel::*event)(uint32_t position));
    void CopyBackBuffer(HDC target, const RECT& area);
    bool RegisterWindowClass();

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = nullptr;
    CPopupModel m_model;
    HCURSOR m_hArrowCursor;
    HCURSOR m_hHandCursor;
    // The shell's small icon of the program file, destroyed with the popup object.
    CIcon m_appIcon;
    CBitmapContext m_skin;
    CBitmapContext m_back;
    HFONT m_hFont;
    CFont m_boldFont;
    COLORREF m_crCaption = RGB(0, 0, 0);
    int m_dpi;
    int m_width = 0;
    int m_height = 0;
    bool m_bRegisteredClass = false;
};
