/*
 * Copies one rectangle of the screen into memory in the constructor and answers colour questions
 * from that copy afterwards. Pixel and CountNear scale their arguments from 96 DPI to device
 * pixels and read through PixelAtPixels; SavePng passes on the stored array at full size.
 */
#include "tests/news/screen_shot.h"

#include <cstdlib>
#include <utility>

#include "fw/gdi.h"

CScreenShot::CScreenShot(const RECT& area, int dpi)
    : m_width(area.right - area.left), m_height(area.bottom - area.top), m_dpi(dpi),
      m_pixels(static_cast<size_t>(m_width) * m_height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = m_width;
    // A negative height makes the bitmap top-down, so its memory starts with the top row as
    // m_pixels does.
    info.bmiHeader.biHeight = -m_height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    CWindowDC screen(nullptr);
    void* bits = nullptr;
    CBitmap section(CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    CBitmapContext copy;
    if (!copy.Select(std::move(section))) return;
    BitBlt(copy.Get(), 0, 0, m_width, m_height, screen.Get(), area.left, area.top, SRCCOPY);
    // GDI may batch drawing calls, so the blit must be flushed before the section's memory is read
    // directly.
    GdiFlush();
    const uint32_t* source = static_cast<const uint32_t*>(bits);
    // Rows of 32-bit pixels need no padding, so one flat index covers the section; the mask clears
    // the unused high byte.
    for (size_t i = 0; i < m_pixels.size(); ++i) m_pixels[i] = source[i] & 0xFFFFFF;
}

COLORREF CScreenShot::Pixel(int x, int y) const { return PixelAtPixels(ToPixels(x), ToPixels(y)); }

COLORREF CScreenShot::PixelAtPixels(int x, int y) const {
    const uint32_t p = m_pixels[static_cast<size_t>(y) * m_width + x];
    // COLORREF keeps red in the low byte, the reverse of the stored order: 0x00FF8000 becomes
    // RGB(255, 128, 0).
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

int CScreenShot::CountNear(const RECT& rect, COLORREF colour, int distance) const {
    int count = 0;
    // The edges are scaled, not the size: at 144 DPI a span from 10 to 20 covers pixels 15 up to
    // but excluding 30.
    for (int y = ToPixels(rect.top); y < ToPixels(rect.bottom); ++y) {
        for (int x = ToPixels(rect.left); x < ToPixels(rect.right); ++x) {
            const COLORREF p = PixelAtPixels(x, y);
            if (std::abs(GetRValue(p) - GetRValue(colour)) <= distance &&
                std::abs(GetGValue(p) - GetGValue(colour)) <= distance &&
                std::abs(GetBValue(p) - GetBValue(colour)) <= distance) {
                ++count;
            }
        }
    }
    return count;
}

bool CScreenShot::SavePng(const std::string& path) const { return WritePng(path, m_width, m_height, m_pixels); }
