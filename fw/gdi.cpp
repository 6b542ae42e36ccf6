/*
 * Implements off-screen drawing through a memory context that owns its bitmap, along with screen
 * scaling and window regions.
 */
#include "fw/gdi.h"

#include <utility>

void SetRoundWindowRegion(HWND hwnd, const RECT& rect, int corner, bool redraw) {
    CRgn region(CreateRoundRectRgn(rect.left, rect.top, rect.right, rect.bottom, corner, corner));
    // A nonzero result means the window has taken the region, so it is released undeleted; on
    // failure the destructor deletes it.
    if (region.Get() != nullptr && SetWindowRgn(hwnd, region.Get(), redraw ? TRUE : FALSE) != 0) region.Release();
}

bool CBitmapContext::Select(CBitmap&& bitmap, HDC compatible) {
    if (bitmap.Get() == nullptr) return false;
    if (m_hDC == nullptr) m_hDC = CreateCompatibleDC(compatible);
    if (m_hDC == nullptr) return false;
    // The old bitmap goes only after a context is certain, which keeps a failed call from changing
    // anything.
    ReleaseBitmap();
    m_hOldBitmap = SelectObject(m_hDC, bitmap.Get());
    m_bitmap = std::move(bitmap);
    return true;
}

void CBitmapContext::ReleaseBitmap() {
    if (m_bitmap.Get() == nullptr) return;
    // GDI does not delete a bitmap that is still selected into a context.
    SelectObject(m_hDC, m_hOldBitmap);
    m_bitmap.Reset();
    m_hOldBitmap = nullptr;
}

void CBitmapContext::Reset() {
    ReleaseBitmap();
    if (m_hDC != nullptr) DeleteDC(m_hDC);
    m_hDC = nullptr;
}

int ScreenDpi() {
    CWindowDC screen(nullptr);
    return screen.Get() != nullptr ? GetDeviceCaps(screen.Get(), LOGPIXELSY) : 96;
}

// MulDiv rounds to nearest: 10 pixels at 120 dpi give 12.5, hence 13.
int ScaleToScreen(int pixels) { return MulDiv(pixels, ScreenDpi(), 96); }

CMemoryDC::CMemoryDC(HDC target, const RECT& rect) : m_hTarget(target), m_rect(rect) {
    m_buffer.Select(CBitmap(CreateCompatibleBitmap(target, rect.right - rect.left, rect.bottom - rect.top)), target);
    // Drawing uses the target's coordinates.
    SetWindowOrgEx(m_buffer.Get(), rect.left, rect.top, nullptr);
}

void CMemoryDC::Flush() {
    // Source and destination corners are equal because the buffer's origin was shifted to the
    // rectangle's corner.
    BitBlt(m_hTarget, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, m_buffer.Get(),
           m_rect.left, m_rect.top, SRCCOPY);
}
