#include "fw/gdi.h"

CMemoryDC::CMemoryDC(HDC target, const RECT& rect)
    : m_hTarget(target), m_rect(rect), m_hDC(CreateCompatibleDC(target)) {
    m_bitmap.Reset(CreateCompatibleBitmap(target, rect.right - rect.left, rect.bottom - rect.top));
    m_hOldBitmap = SelectObject(m_hDC, m_bitmap.Get());
    // Drawing uses the target's coordinates.
    SetWindowOrgEx(m_hDC, rect.left, rect.top, nullptr);
}

CMemoryDC::~CMemoryDC() {
    SelectObject(m_hDC, m_hOldBitmap);
    DeleteDC(m_hDC);
}

void CMemoryDC::Flush() {
    BitBlt(m_hTarget, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, m_hDC,
           m_rect.left, m_rect.top, SRCCOPY);
}
