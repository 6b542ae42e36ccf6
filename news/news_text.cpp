/*
 * Finds markers in a text of mixed single- and double-byte characters and cuts the stretches
 * between them into the fields of a notice. CutNewsNotice wraps the body in a CNewsText, looks up
 * each marker from the start with Find, and hands the distances to Mid. TrimNews then strips each
 * piece.
 */
#include "news/news_text.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace {

bool IsNewsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

CNewsText::CNewsText(std::string text, LeadByteRule isLeadByte)
    : m_text(std::move(text)), m_isLeadByte(isLeadByte) {}

int CNewsText::Find(const std::string& marker) const {
    if (marker.empty()) return -1;
    const size_t length = m_text.size();
    size_t i = 0;
    while (i < length) {
        if (m_text.compare(i, marker.size(), marker) == 0) return static_cast<int>(i);
        // A second byte may equal an ASCII character of a marker, so a double-byte character is
        // stepped over whole. A lead byte at the very end has no partner and counts as one.
        const bool doubleByte = m_isLeadByte(static_cast<unsigned char>(m_text[i])) && i + 1 < length;
        i += doubleByte ? 2 : 1;
    }
    return -1;
}

std::string CNewsText::Mid(int start, int count) const {
    const long long length = static_cast<long long>(m_text.size());
    // Widened so that from + take cannot overflow when both are near INT_MAX.
    long long from = std::max(start, 0);
    long long take = std::max(count, 0);
    // substr throws for a start beyond the end; a start equal to the length gives an empty string.
    if (from > length) return std::string();
    if (from + take > length) take = length - from;
    return m_text.substr(static_cast<size_t>(from), static_cast<size_t>(take));
}

std::string CNewsText::Mid(int start) const {
    // Length() - start overflows an int for a start far below 0; the count clamps anyway.
    const long long count = static_cast<long long>(Length()) - start;
    return Mid(start, static_cast<int>(std::min<long long>(count, INT_MAX)));
}

std::string TrimNews(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsNewsBlank(text[first])) ++first;
    while (last > first && IsNewsBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

NewsNotice CutNewsNotice(const std::string& body, LeadByteRule isLeadByte) {
    const CNewsText text(body, isLeadByte);
    NewsNotice notice;
    const int f = text.Find("id=");
    if (f < 0) return notice;
    const int g = text.Find("title=");
    // For "id=7 title=Hi", f is 0 and g is 5, so Mid(3, 2) gives "7 " and the trim leaves "7".
    notice.id = TrimNews(text.Mid(f + 3, g - f - 3));
    const int m = text.Find("description=");
    notice.title = TrimNews(text.Mid(g + 6, m - g - 6));
    const int t = text.Find("href=");
    notice.description = TrimNews(text.Mid(m + 12, t - m - 12));
    notice.link = TrimNews(text.Mid(t + 5));
    return notice;
}
