// The fetch over WinINet against a loopback HTTP server, and the registry key class.
#include <gtest/gtest.h>

#include <string>

#include "fw/internet_session.h"
#include "fw/registry_key.h"
#include "news/news_fetch.h"
#include "news/news_text.h"
#include "tests/news/loopback.h"

namespace {

class FetchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(loopback::Env("NEWS_TEST_PORT").empty()) << "run through loopback_server.py"; }
};

TEST_F(FetchTest, WholeBodyArrivesByteForByteThroughLongLines) {
    std::string body = "id= 1 \r\ntitle= \xD0\xC2\xB0\xE6\xB1\xBE \r\ndescription=";
    body += std::string(3000, 'x') + "\r\n";
    body += std::string(1, '\0') + " after a zero byte\n";
    body += "href=http://n.test/";  // no line end at the very end
    loopback::Serve(loopback::NewsFile(), body);
    const NewsFetch fetch = FetchNewsText(loopback::Url("/tools/news.txt"));
    EXPECT_EQ(fetch.outcome, NEWS_FETCHED);
    EXPECT_EQ(fetch.text, body);
}

TEST_F(FetchTest, LineReaderGivesPiecesOfAtMostSizeLessOne) {
    loopback::Serve(loopback::NewsFile(), "ab\n" + std::string(1500, 'x') + "\nz");
    CInternetSession session;
    std::unique_ptr<CInternetFile> file;
    ASSERT_EQ(session.OpenURL(loopback::Url("/tools/news.txt"), 1, INTERNET_FLAG_RELOAD, file), URL_OPENED);
    char buffer[1024];
    EXPECT_EQ(file->ReadString(buffer, 1), 0);
    EXPECT_STREQ(buffer, "");
    std::vector<int> lengths;
    for (int length; (length = file->ReadString(buffer, sizeof(buffer))) > 0;) {
        lengths.push_back(length);
        EXPECT_EQ(buffer[length], '\0');
    }
    EXPECT_EQ(lengths, (std::vector<int>{3, 1023, 478, 1}));
    EXPECT_EQ(file->ReadString(buffer, sizeof(buffer)), 0);  // stays exhausted
}

TEST_F(FetchTest, EveryFetchGoesToTheServerAndNamesTheProgram) {
    DeleteFileA((loopback::Root() + "\\requests.log").c_str());
    loopback::Serve(loopback::NewsFile(), "id=first\r\n");
    EXPECT_EQ(FetchNewsText(loopback::Url("/tools/news.txt")).text, "id=first\r\n");
    // The server allows an hour of caching; the second fetch must still see the new text.
    loopback::Serve(loopback::NewsFile(), "id=second\r\n");
    EXPECT_EQ(FetchNewsText(loopback::Url("/tools/news.txt")).text, "id=second\r\n");

    const std::string log = loopback::ReadAll(loopback::Root() + "\\requests.log");
    EXPECT_EQ(log, "/tools/news.txt\tnews_fetch_win_test\n/tools/news.txt\tnews_fetch_win_test\n");
}

TEST_F(FetchTest, AnErrorPageIsReadButHoldsNoNotice) {
    const NewsFetch fetch = FetchNewsText(loopback::Url("/tools/missing.txt"));
    EXPECT_EQ(fetch.outcome, NEWS_FETCHED);
    EXPECT_NE(fetch.text.find("404"), std::string::npos);
    EXPECT_EQ(CutNewsNotice(fetch.text, [](unsigned char b) { return IsDBCSLeadByte(b) != FALSE; }).id, "");
}

TEST_F(FetchTest, ABodyThatBreaksOffIsAReadFailureWithNoText) {
    const NewsFetch fetch = FetchNewsText(loopback::Url("/tools/broken.txt"));
    EXPECT_EQ(fetch.outcome, NEWS_READ_FAILED);
    EXPECT_EQ(fetch.text, "");
}

// A body of the limit's size is a notice's text; one byte more is not read at all.
TEST_F(FetchTest, TheBodyLimitHoldsAtItsSizeAndNotOneByteOver) {
    for (const size_t size : {NEWS_BODY_LIMIT, NEWS_BODY_LIMIT + 1}) {
        std::string body;
        while (body.size() < size) body += "description=" + std::string(70, 'x') + "\r\n";
        body.resize(size);
        loopback::Serve(loopback::NewsFile(), body);
        const NewsFetch fetch = FetchNewsText(loopback::Url("/tools/news.txt"));
        if (size == NEWS_BODY_LIMIT) {
            EXPECT_EQ(fetch.outcome, NEWS_FETCHED) << size;
            EXPECT_TRUE(fetch.text == body) << size << " bytes arrived as " << fetch.text.size();
        } else {
            EXPECT_EQ(fetch.outcome, NEWS_READ_FAILED) << size;
            EXPECT_EQ(fetch.text.size(), 0u) << size;
        }
    }
}

TEST_F(FetchTest, OpenFailuresAndUnopenedSchemes) {
    struct OpenCase {
        std::string url;
        NewsFetchOutcome outcome;
    };
    const OpenCase cases[] = {
        {loopback::ClosedUrl("/tools/news.txt"), NEWS_OPEN_FAILED},
        {"not an address", NEWS_OPEN_FAILED},
        {"file:///C:/windows/win.ini", NEWS_NO_FILE},
    };
    for (const OpenCase& c : cases) {
        const NewsFetch fetch = FetchNewsText(c.url);
        EXPECT_EQ(fetch.outcome, c.outcome) << c.url;
        EXPECT_EQ(fetch.text, "") << c.url;
    }
}

TEST(RegistryKey, StringValuesUnderLocalMachine) {
    const std::string path = "software\\TpwOstrilan\\key-test-" + std::to_string(GetCurrentProcessId());
    {
        CRegistryKey key;
        EXPECT_FALSE(key.IsOpen());
        ASSERT_TRUE(key.OpenOrCreate(path));
        std::string text = "left over";
        EXPECT_FALSE(key.ReadString("ID", text));
        EXPECT_EQ(text, "");
        EXPECT_TRUE(key.WriteString("ID", "新 20261222"));
        EXPECT_TRUE(key.WriteString("Empty", ""));
        const DWORD number = 7;
        HKEY opened = nullptr;
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &opened);
        RegSetValueExA(opened, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
        RegCloseKey(opened);
        EXPECT_FALSE(key.ReadString("Number", text));
        EXPECT_EQ(text, "");
        key.Close();
        EXPECT_FALSE(key.IsOpen());
        EXPECT_FALSE(key.WriteString("ID", "closed"));
    }
    CRegistryKey again;
    ASSERT_TRUE(again.OpenOrCreate(path));
    std::string text;
    EXPECT_TRUE(again.ReadString("ID", text));
    EXPECT_EQ(text, "新 20261222");
    EXPECT_TRUE(again.ReadString("Empty", text));
    EXPECT_EQ(text, "");
    again.Close();

    // The system's own tool sees the value as REG_SZ.
    const std::string query = loopback::RunAndRead("reg query \"HKLM\\" + path + "\" /v ID");
    EXPECT_NE(query.find("REG_SZ"), std::string::npos) << query;
    EXPECT_NE(query.find("20261222"), std::string::npos) << query;
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
}

}  // namespace
