/*
 * Measures a line as UTF-16 in the memory DC; without a DC, or when measuring fails, the width is
 * 0.
 */
#include "app/line_measure.h"

#include "platform/wide_win.h"

int CLineMeasure::Width(const std::string& line) const {
    SIZE extent = {};
    const std::wstring wide = platform::ToWide(line);
    if (m_hDC == nullptr || !GetTextExtentPoint32W(m_hDC, wide.c_str(), static_cast<int>(wide.size()), &extent))
        return 0;
    return extent.cx;
}
