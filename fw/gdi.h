#pragma once
// Owners of device contexts, GDI objects and icons, so every handle is released once.
#include <windows.h>

// A window's DC, from GetDC, released at the end of the scope.
class CWindowDC {
public:
    explicit CWindowDC(HWND hwnd) : m_hWnd(hwnd), m_hDC(GetDC(hwnd)) {}
    ~CWindowDC() {
        if (m_hDC != nullptr) ReleaseDC(m_hWnd, m_hDC);
    }
    CWindowDC(const CWindowDC&) = delete;
    CWindowDC& operator=(const CWindowDC&) = delete;
    HDC Get() const { return m_hDC; }

private:
    HWND m_hWnd;
    HDC m_hDC;
};

// BeginPaint / EndPaint.
class CPaintDC {
public:
    explicit CPaintDC(HWND hwnd) : m_hWnd(hwnd), m_hDC(BeginPaint(hwnd, &m_ps)) {}
    ~CPaintDC() { EndPaint(m_hWnd, &m_ps); }
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    HDC Get() const { return m_hDC; }

private:
    HWND m_hWnd;
    PAINTSTRUCT m_ps = {};
    HDC m_hDC;
};

// How each kind of handle is given back to the system.
struct CGdiObjectDeleter {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
struct CIconDeleter {
    void operator()(HICON icon) const { DestroyIcon(icon); }
};

// A handle deleted with its owner: a GDI object (pen, brush, font, region, bitmap) or an icon.
template <typename Handle, typename Deleter = CGdiObjectDeleter>
class CGdiObject {
public:
    CGdiObject() = default;
    explicit CGdiObject(Handle handle) : m_handle(handle) {}
    ~CGdiObject() { Reset(); }
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    CGdiObject(CGdiObject&& other) noexcept : m_handle(other.Release()) {}
    CGdiObject& operator=(CGdiObject&& other) noexcept {
        if (this != &other) {
            Reset();
            m_handle = other.Release();
        }
        return *this;
    }

    Handle Get() const { return m_handle; }
    // Hands the object over (for instance a region given to its window).
    Handle Release() {
        Handle handle = m_handle;
        m_handle = nullptr;
        return handle;
    }
    void Reset(Handle handle = nullptr) {
        if (m_handle != nullptr) Deleter()(m_handle);
        m_handle = handle;
    }

private:
    Handle m_handle = nullptr;
};

using CPen = CGdiObject<HPEN>;
using CBrush = CGdiObject<HBRUSH>;
using CFont = CGdiObject<HFONT>;
using CRgn = CGdiObject<HRGN>;
using CBitmap = CGdiObject<HBITMAP>;
using CIcon = CGdiObject<HICON, CIconDeleter>;

// The screen's dots per inch (96 at 100%), and pixels at 96 scaled to it.
int ScreenDpi();
int ScaleToScreen(int pixels);

// Gives the window a region of the rectangle with round corners; the window owns it after.
void SetRoundWindowRegion(HWND hwnd, const RECT& rect, int corner, bool redraw);

// Selects an object into a DC for the scope, then puts the previous one back.
class CSelectObject {
public:
    CSelectObject(HDC dc, HGDIOBJ object) : m_hDC(dc), m_hPrevious(SelectObject(dc, object)) {}
    ~CSelectObject() {
        if (m_hPrevious != nullptr && m_hPrevious != HGDI_ERROR) SelectObject(m_hDC, m_hPrevious);
    }
    CSelectObject(const CSelectObject&) = delete;
    CSelectObject& operator=(const CSelectObject&) = delete;

private:
    HDC m_hDC;
    HGDIOBJ m_hPrevious;
};

// SaveDC / RestoreDC for the scope.
class CSaveDC {
public:
    explicit CSaveDC(HDC dc) : m_hDC(dc), m_nSaved(SaveDC(dc)) {}
    ~CSaveDC() {
        if (m_nSaved != 0) RestoreDC(m_hDC, m_nSaved);
    }
    CSaveDC(const CSaveDC&) = delete;
    CSaveDC& operator=(const CSaveDC&) = delete;

private:
    HDC m_hDC;
    int m_nSaved;
};

// A memory DC and the bitmap it owns selected into it. The displaced bitmap is put back
// before the owned one is deleted, and the context goes last.
class CBitmapContext {
public:
    CBitmapContext() = default;
    ~CBitmapContext() { Reset(); }
    CBitmapContext(const CBitmapContext&) = delete;
    CBitmapContext& operator=(const CBitmapContext&) = delete;

    HDC Get() const { return m_hDC; }
    bool HasBitmap() const { return m_bitmap.Get() != nullptr; }

    // Takes the bitmap over and selects it in place of the one held before, making the
    // context, compatible with `compatible` (null: the screen), when there is none yet.
    // False, with nothing changed, when there is no bitmap or no context can be made.
    bool Select(CBitmap&& bitmap, HDC compatible = nullptr);
    void Reset();

private:
    void ReleaseBitmap();

    HDC m_hDC = nullptr;
    CBitmap m_bitmap;
    HGDIOBJ m_hOldBitmap = nullptr;
};

// An off-screen copy of a rectangle of target: draw into Get(), then one blit on Flush.
class CMemoryDC {
public:
    CMemoryDC(HDC target, const RECT& rect);
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;
    HDC Get() const { return m_buffer.Get(); }
    void Flush();

private:
    HDC m_hTarget;
    RECT m_rect;
    CBitmapContext m_buffer;
};
