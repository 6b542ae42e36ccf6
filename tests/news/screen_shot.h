#pragma once
// Pixels of the screen under a window, read back for checks and saved as PNG for people.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/screenshots.h"

class CScreenShot {
public:
    // Copies the screen rectangle (screen coordinates).
    explicit CScreenShot(const RECT& area);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    COLORREF Pixel(int x, int y) const;
    // Pixels of rect (shot coordinates) within distance of colour, per channel.
    int CountNear(const RECT& rect, COLORREF colour, int distance) const;
    bool SavePng(const std::string& path) const;

private:
    int m_width;
    int m_height;
    std::vector<uint32_t> m_pixels;  // 0x00RRGGBB, top row first
};
