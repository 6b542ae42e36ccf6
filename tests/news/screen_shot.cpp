#include "tests/news/screen_shot.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "fw/gdi.h"

namespace {

void PutBig32(std::vector<unsigned char>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

void PutChunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
    PutBig32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    PutBig32(out, static_cast<uint32_t>(crc));
}

}  // namespace

CScreenShot::CScreenShot(const RECT& area)
    : m_width(area.right - area.left), m_height(area.bottom - area.top),
      m_pixels(static_cast<size_t>(m_width) * m_height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = m_width;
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
    GdiFlush();
    const uint32_t* source = static_cast<const uint32_t*>(bits);
    for (size_t i = 0; i < m_pixels.size(); ++i) m_pixels[i] = source[i] & 0xFFFFFF;
}

COLORREF CScreenShot::Pixel(int x, int y) const {
    const uint32_t p = m_pixels[static_cast<size_t>(y) * m_width + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

int CScreenShot::CountNear(const RECT& rect, COLORREF colour, int distance) const {
    int count = 0;
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            const COLORREF p = Pixel(x, y);
            if (std::abs(GetRValue(p) - GetRValue(colour)) <= distance &&
                std::abs(GetGValue(p) - GetGValue(colour)) <= distance &&
                std::abs(GetBValue(p) - GetBValue(colour)) <= distance) {
                ++count;
            }
        }
    }
    return count;
}

bool CScreenShot::SavePng(const std::string& path) const {
    std::vector<unsigned char> raw;
    raw.reserve(static_cast<size_t>(m_height) * (1 + 3 * m_width));
    for (int y = 0; y < m_height; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < m_width; ++x) {
            const uint32_t p = m_pixels[static_cast<size_t>(y) * m_width + x];
            raw.push_back(static_cast<unsigned char>(p >> 16));
            raw.push_back(static_cast<unsigned char>(p >> 8));
            raw.push_back(static_cast<unsigned char>(p));
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) return false;
    packed.resize(packedSize);

    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> header;
    PutBig32(header, static_cast<uint32_t>(m_width));
    PutBig32(header, static_cast<uint32_t>(m_height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});

    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    return std::fclose(file) == 0 && written;
}

std::string ScreenshotFolder() {
    std::string folder = "Z:" OSTRILAN_SCREENSHOT_DIR;
    for (char& c : folder) {
        if (c == '/') c = '\\';
    }
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}
