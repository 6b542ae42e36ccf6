#pragma once
// Pixels of the screen under a window, read back for checks and saved as PNG for people.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/screenshots.h"

class CScreenShot {
public:
    // Copies the screen rectangle (screen coordinates). Points and rectangles given to the
    // shot are at 96 DPI and are read at dpi.
    explicit CScreenShot(const RECT& area, int dpi = 96);

    COLORREF Pixel(int x, int y) const;
    // Pixels of rect within distance of colour, per channel.
    int CountNear(const RECT& rect, COLORREF colour, int distance) const;
    bool SavePng(const std::string& path) const;

private:
    int ToPixels(int units) const { return MulDiv(units, m_dpi, 96); }
    COLORREF PixelAtPixels(int x, int y) const;

    int m_width;
    int m_height;
    int m_dpi;
    std::vector<uint32_t> m_pixels;  // 0x00RRGGBB, top row first
};
