#pragma once
// Screenshots for people to look at: PNG files in the build's screenshots folder.
#include <cstdint>
#include <string>
#include <vector>

// The folder build/screenshots as a Windows path, made when missing.
std::string ScreenshotFolder();
// The PNG file of that name in the folder, named with the screen's DPI when it is not 96.
std::string ScreenshotPath(const std::string& name);
// Writes 8-bit RGB pixels (0x00RRGGBB, top row first) as a PNG file; false when it could not.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels);
