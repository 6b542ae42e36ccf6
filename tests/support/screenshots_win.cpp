/*
 * Writes pixel arrays as PNG files and names them inside the screenshots folder. WritePng lays out
 * the rows, compresses them with zlib and wraps the result in the three chunks a simple PNG needs,
 * each built by PutChunk. ScreenshotPath makes the folder as a side effect through
 * ScreenshotFolder.
 */
#include "tests/support/screenshots.h"

#include <windows.h>
#include <zlib.h>

#include <cstdio>

#include "fw/gdi.h"
#include "platform/wide_win.h"
#include "tests/support/wine_path.h"

namespace {

void PutBig32(std::vector<unsigned char>& out, uint32_t value) {
    // PNG numbers have the high byte first: 300 becomes 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

// The type must have four characters. The length counts the data alone, while the checksum covers
// type and data, hence the start taken after the length.
void PutChunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
    PutBig32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    PutBig32(out, static_cast<uint32_t>(crc));
}

}  // namespace

std::string ScreenshotFolder() {
    const std::string folder = WindowsPath(OSTRILAN_SCREENSHOT_DIR);
    // The result is ignored because the call also fails when the folder already exists.
    CreateDirectoryW(platform::ToWide(folder).c_str(), nullptr);
    return folder;
}

std::string ScreenshotPath(const std::string& name) {
    const int dpi = ScreenDpi();
    // At 144 DPI the name "main" becomes "main-144dpi.png", so runs at different scales do not
    // overwrite each other.
    const std::string dpiMark = dpi == 96 ? std::string() : "-" + std::to_string(dpi) + "dpi";
    return ScreenshotFolder() + "\\" + name + dpiMark + ".png";
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels) {
    std::vector<unsigned char> raw;
    raw.reserve(static_cast<size_t>(height) * (1 + 3 * width));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < width; ++x) {
            // The array must hold width * height pixels; the top byte of each is dropped.
            const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            raw.push_back(static_cast<unsigned char>(p >> 16));
            raw.push_back(static_cast<unsigned char>(p >> 8));
            raw.push_back(static_cast<unsigned char>(p));
        }
    }
    // Goes into compress as the room available and comes out as the size used, so the vector is
    // cut to it afterwards.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) return false;
    packed.resize(packedSize);

    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> header;
    PutBig32(header, static_cast<uint32_t>(width));
    PutBig32(header, static_cast<uint32_t>(height));
    // Bit depth 8 and colour type 2, then the standard compression and filter methods and no
    // interlacing.
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});

    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose comes first so that the file is closed even after a short write; buffered data may
    // also fail only here.
    return std::fclose(file) == 0 && written;
}
