#pragma once
// Accepting a news notice: the run's last id, the machine's last id in the registry, then the popup.
// Key and popup are template parameters so the sequence runs against the real registry
// and window on Windows and against recording fakes in the tests.
#include <cstdint>
#include <string>

#include "news/news_text.h"
#include "platform/text_codec.h"
#include "res/resource.h"

const char NEWS_REGISTRY_KEY[] = "software\\TpwOstrilan\\global";
const char NEWS_REGISTRY_VALUE[] = "ID";
const char NEWS_POPUP_TEXT[] = "消息通知";
const int NEWS_POPUP_WIDTH = 250;
const int NEWS_POPUP_HEIGHT = 180;
const uint32_t NEWS_CAPTION_COLOUR = 0;  // black

// The server writes code page 936: the text is cut in its bytes, then each field becomes UTF-8.
inline NewsNotice Utf8Notice(const NewsNotice& notice) {
    return NewsNotice{platform::Cp936ToUtf8(notice.id), platform::Cp936ToUtf8(notice.title),
                      platform::Cp936ToUtf8(notice.description), platform::Cp936ToUtf8(notice.link)};
}

// 1 when the notice in text was shown, else 0. lastNewsId is the run's memory of the
// last accepted id; it is taken over before the registry is asked, so the registry is
// read at most once per new id, and a notice counts as seen even if no popup can be made.
template <class Key, class Popup>
int AcceptNewsText(const std::string& text, LeadByteRule isLeadByte, std::string& lastNewsId, Key& key,
                   Popup& popup) {
    const NewsNotice notice = Utf8Notice(CutNewsNotice(text, isLeadByte));
    if (notice.id.empty() || notice.id == lastNewsId) return 0;
    lastNewsId = notice.id;

    if (key.OpenOrCreate(NEWS_REGISTRY_KEY)) {
        std::string seenId;
        key.ReadString(NEWS_REGISTRY_VALUE, seenId);
        if (seenId == notice.id) {
            key.Close();
            return 0;
        }
        key.WriteString(NEWS_REGISTRY_VALUE, notice.id);
        key.Close();
    }

    popup.LoadSkin(IDB_NEWS_SKIN, NEWS_CAPTION_COLOUR);
    if (!popup.Create(NEWS_POPUP_TEXT, NEWS_POPUP_WIDTH, NEWS_POPUP_HEIGHT)) return 0;
    popup.SetContent(notice.title, notice.description, notice.link);
    popup.ShowAtCorner();
    popup.SetCloseOnClick(true);
    return 1;
}
