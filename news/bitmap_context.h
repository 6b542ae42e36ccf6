#pragma once
// A memory device context compatible with the screen and the bitmap selected into it.
// The displaced bitmap is put back before the owned one is deleted, and the context goes last.
#include <windows.h>

class CBitmapContext {
public:
    CBitmapContext() = default;
    ~CBitmapContext() { Reset(); }
    CBitmapContext(const CBitmapContext&) = delete;
    CBitmapContext& operator=(const CBitmapContext&) = delete;

    HDC Get() const { return m_hDC; }
    bool HasBitmap() const { return m_hBitmap != nullptr; }

    // Makes the context when there is none yet.
    bool MakeContext() {
        if (m_hDC == nullptr) m_hDC = CreateCompatibleDC(nullptr);
        return m_hDC != nullptr;
    }
    // Takes the bitmap over and selects it, in place of the one held before.
    void Select(HBITMAP bitmap) {
        ReleaseBitmap();
        m_hOldBitmap = SelectObject(m_hDC, bitmap);
        m_hBitmap = bitmap;
    }
    void ReleaseBitmap() {
        if (m_hBitmap == nullptr) return;
        SelectObject(m_hDC, m_hOldBitmap);
        DeleteObject(m_hBitmap);
        m_hBitmap = nullptr;
        m_hOldBitmap = nullptr;
    }
    void Reset() {
        ReleaseBitmap();
        if (m_hDC != nullptr) DeleteDC(m_hDC);
        m_hDC = nullptr;
    }

private:
    HDC m_hDC = nullptr;
    HBITMAP m_hBitmap = nullptr;
    HGDIOBJ m_hOldBitmap = nullptr;
};
