// Arbitrary news texts through the notice rules, with the code page's lead bytes and without.
#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz/fuzz_files.h"
#include "news/news_feed.h"
#include "tests/news/gbk_rule.h"

namespace {

// Keeps one string in memory and ignores value names, so a write under any name is what the next
// read returns. A read before the first write succeeds with an empty string.
struct QuietKey {
    bool OpenOrCreate(const char*) { return true; }
    bool ReadString(const char*, std::string& value) {
        value = stored;
        return true;
    }
    bool WriteString(const char*, const std::string& value) {
        stored = value;
        return true;
    }
    void Close() {}
    std::string stored;
};

// Shows nothing; it records the longest of the three texts of the latest SetContent call for the
// length check in Accept.
struct QuietPopup {
    void LoadSkin(int, uint32_t) {}
    bool Create(const char*, int, int) { return true; }
    void SetContent(const std::string& title, const std::string& description, const std::string& link) {
        longest = std::max({title.size(), description.size(), link.size()});
    }
    void ShowAtCorner() {}
    void SetCloseOnClick(bool) {}
    size_t longest = 0;
};

void Accept(const std::string& text, LeadByteRule rule) {
    std::string lastId;
    QuietKey key;
    QuietPopup popup;
    const int shown = AcceptNewsText(text, rule, lastId, key, popup);
    // Made UTF-8, each byte of code page 936 takes at most three (U+FFFD for a stray byte).
    if (shown && popup.longest > 3 * text.size()) FuzzFailure("a notice holds more than its text");
    // lastId and key carry over from the first call, so the repeat must be recognised. A text that
    // showed nothing the first time must show nothing now either.
    if (AcceptNewsText(text, rule, lastId, key, popup) != 0) FuzzFailure("the same notice was shown twice");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Accept(text, IsGbkLeadByte);
    Accept(text, NoLeadByte);
    const CNewsText news(text, IsGbkLeadByte);
    if (size >= 8) {
        int start, count;
        // Copied because data need not be aligned for an int. Both values may be negative or far
        // past the end, and Mid must still return no more than the text holds.
        std::memcpy(&start, data, 4);
        std::memcpy(&count, data + 4, 4);
        if (news.Mid(start, count).size() > size || news.Mid(start).size() > size) FuzzFailure("Mid ran past the text");
    }
    return 0;
}
