#pragma once
// Widths of result lines in a DC's default font, as the window's own DC measures them, from
// a memory DC of its own: the batch thread measures without asking the window's thread.
#include <windows.h>

#include <string>

class CLineMeasure {
public:
    CLineMeasure() : m_hDC(CreateCompatibleDC(nullptr)) {}
    ~CLineMeasure() {
        if (m_hDC != nullptr) DeleteDC(m_hDC);
    }
    CLineMeasure(const CLineMeasure&) = delete;
    CLineMeasure& operator=(const CLineMeasure&) = delete;

    // Pixels; one thread at a time.
    int Width(const std::string& line) const;

private:
    HDC m_hDC;
};
