#pragma once
// The string rules of the news text: a find that steps over double-byte characters,
// a clamping mid, a trim, and the four fields cut out of a text.
#include <string>

// Whether a byte starts a double-byte character of the system code page.
using LeadByteRule = bool (*)(unsigned char byte);

class CNewsText {
public:
    CNewsText(std::string text, LeadByteRule isLeadByte);

    // Byte index of the first occurrence of marker, or -1. A marker never matches
    // from the second byte of a double-byte character.
    int Find(const std::string& marker) const;
    // count bytes from start: a negative start or count counts as 0, and the stretch
    // stops at the end of the text.
    std::string Mid(int start, int count) const;
    // Mid(start, length - start), with start taken before any clamping.
    std::string Mid(int start) const;
    int Length() const { return static_cast<int>(m_text.size()); }

private:
    std::string m_text;
    LeadByteRule m_isLeadByte;
};

// Removes spaces, tabs, line feeds, vertical tabs, form feeds and carriage returns at both ends.
std::string TrimNews(const std::string& text);

struct NewsNotice {
    std::string id;
    std::string title;
    std::string description;
    std::string link;
};

// The fields of a news text "id=...title=...description=...href=...", each trimmed: a value
// runs from the first occurrence of its marker to that of the next marker in this order,
// clamped by Mid; the link runs to the end. A text without "id=" holds no notice, since
// an error page may well carry a "title=".
NewsNotice CutNewsNotice(const std::string& text, LeadByteRule isLeadByte);
