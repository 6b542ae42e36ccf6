/*
 * Checks AcceptNewsText against a fake registry key and a fake popup that append their calls to
 * one shared log. A test hands in the server's text through Accept, then compares the return
 * value, the remembered lastId and the log, so the sequence of steps is tested as well as the
 * outcome. The fixture keeps its state between calls: a second Accept in a test stands for a later
 * check in the same run, and a preset key.value for an id stored by an earlier one.
 */
#include "news/news_feed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/news/gbk_rule.h"

namespace {

using CallLog = std::vector<std::string>;

// The registry as the feed sees it: one key that may refuse to open, one string value.
// Key and popup write to one log, so the order between them shows.
class FakeKey {
public:
    explicit FakeKey(CallLog& log) : calls(log) {}
    bool openable = true;
    bool hasValue = false;
    std::string value;
    CallLog& calls;

    bool OpenOrCreate(const std::string& path) {
        calls.push_back("open " + path);
        return openable;
    }
    bool ReadString(const std::string& name, std::string& text) {
        calls.push_back("read " + name);
        // Without a value the text is emptied, so nothing the caller held before can pass for a
        // stored id.
        text = hasValue ? value : std::string();
        return hasValue;
    }
    bool WriteString(const std::string& name, const std::string& text) {
        calls.push_back("write " + name + "=" + text);
        hasValue = true;
        value = text;
        return true;
    }
    void Close() { calls.push_back("close"); }
};

// Stands in for the popup window. Create opens it and nothing here closes it again, so a test that
// needs it closed resets windowOpen itself.
class FakePopup {
public:
    explicit FakePopup(CallLog& log) : calls(log) {}
    bool windowOpen = false;
    CallLog& calls;

    bool LoadSkin(int bitmap, uint32_t colour) {
        calls.push_back("skin " + std::to_string(bitmap) + " " + std::to_string(colour));
        return true;
    }
    bool Create(const std::string& text, int width, int height) {
        calls.push_back("create " + text + " " + std::to_string(width) + "x" + std::to_string(height));
        // The call is logged before the refusal, so a rejected Create still shows in the log.
        if (windowOpen) return false;
        windowOpen = true;
        return true;
    }
    bool SetContent(const std::string& title, const std::string& description, const std::string& link) {
        calls.push_back("content " + title + "|" + description + "|" + link);
        return windowOpen;
    }
    void ShowAtCorner() { calls.push_back("show"); }
    void SetCloseOnClick(bool close) { calls.push_back(close ? "close-on-click" : "stay-on-click"); }
};

std::string Notice(const std::string& id) {
    // The description spans two lines, and its inner line end must survive, while the blank before
    // each field's closing line end must not reach the popup.
    return "id= " + id + " \r\ntitle= Title " + id + " \r\ndescription= Text\r\nsecond line \r\nhref= http://n.test/" +
           id + " \r\n";
}

class NewsFeedTest : public ::testing::Test {
protected:
    int Accept(const std::string& text) { return AcceptNewsText(text, IsGbkLeadByte, lastId, key, popup); }

    std::string lastId;
    CallLog calls;
    FakeKey key{calls};
    FakePopup popup{calls};
};

TEST_F(NewsFeedTest, NewNoticeIsRecordedThenShown) {
    EXPECT_EQ(Accept(Notice("A1")), 1);
    EXPECT_EQ(lastId, "A1");
    const CallLog expected = {"open software\\TpwOstrilan\\global",
                              "read ID",
                              "write ID=A1",
                              "close",
                              "skin 130 0",
                              "create 消息通知 250x180",
                              "content Title A1|Text\r\nsecond line|http://n.test/A1",
                              "show",
                              "close-on-click"};
    EXPECT_EQ(calls, expected);
}

// The server writes code page 936; the popup is given UTF-8.
TEST_F(NewsFeedTest, TheNoticeArrivesInCodePage936AndIsShownInUtf8) {
    // 新版, 说明 and 乗 (its second byte the backslash's) in code page 936.
    const std::string text = "id= G7 \r\ntitle= \xD0\xC2\xB0\xE6 \r\ndescription= \xCB\xB5\xC3\xF7 \x81\x5C\r\nhref= x";
    // 0x81 lies in the lead byte range 0x81 to 0xFE, so the 0x5C after it belongs to the same
    // character.
    ASSERT_EQ(Accept(text), 1);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "content 新版|说明 乗|x"), calls.end());
}

TEST_F(NewsFeedTest, SameIdTwiceInARunDoesNotAskTheRegistryAgain) {
    ASSERT_EQ(Accept(Notice("A1")), 1);
    // With the window closed, the 0 below can only come from the id already held in lastId.
    popup.windowOpen = false;
    calls.clear();
    EXPECT_EQ(Accept(Notice("A1")), 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(NewsFeedTest, IdSeenInAnEarlierRunShowsNothingAndIsNotReadTwice) {
    key.hasValue = true;
    key.value = "A1";
    EXPECT_EQ(Accept(Notice("A1")), 0);
    const CallLog expected = {"open software\\TpwOstrilan\\global", "read ID", "close"};
    EXPECT_EQ(calls, expected);
    // The stored id is taken over although nothing is shown, which is why the second call stops
    // before the registry.
    EXPECT_EQ(lastId, "A1");

    calls.clear();
    EXPECT_EQ(Accept(Notice("A1")), 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(NewsFeedTest, AnotherStoredIdIsOverwrittenBeforeThePopupIsMade) {
    key.hasValue = true;
    key.value = "OLD";
    EXPECT_EQ(Accept(Notice("NEW")), 1);
    EXPECT_EQ(key.value, "NEW");
    // Guards the indexes below: open, read, write, close and skin are entries 0 to 4.
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[2], "write ID=NEW");
    EXPECT_EQ(calls[4], "skin 130 0");
}

TEST_F(NewsFeedTest, NewIdWhileThePopupIsOpenIsRecordedButNotShown) {
    ASSERT_EQ(Accept(Notice("A1")), 1);
    calls.clear();
    // The window from A1 is still open, so Create refuses and neither content nor show follows,
    // though the id has already been written.
    EXPECT_EQ(Accept(Notice("B2")), 0);
    EXPECT_EQ(lastId, "B2");
    EXPECT_EQ(key.value, "B2");
    const CallLog expected = {"open software\\TpwOstrilan\\global", "read ID", "write ID=B2", "close",
                              "skin 130 0", "create 消息通知 250x180"};
    EXPECT_EQ(calls, expected);
}

TEST_F(NewsFeedTest, KeyThatCannotBeOpenedStillShowsTheNotice) {
    key.openable = false;
    EXPECT_EQ(Accept(Notice("A1")), 1);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "open software\\TpwOstrilan\\global");
    // The skin comes straight after the failed open: no read, write or close is tried on the key.
    EXPECT_EQ(calls[1], "skin 130 0");
    EXPECT_FALSE(key.hasValue);
}

TEST_F(NewsFeedTest, TextWithoutANoticeChangesNothing) {
    // Starting from a known id shows that an empty one does not overwrite it.
    lastId = "A1";
    for (const std::string& text : {std::string(), std::string("id= \r\ntitle=T\r\n"), std::string("404 Not Found"),
                                   std::string("<p title=\"x\">")}) {
        EXPECT_EQ(Accept(text), 0) << text;
    }
    EXPECT_EQ(lastId, "A1");
    EXPECT_TRUE(calls.empty());
}

}  // namespace
