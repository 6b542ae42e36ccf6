// The fetch over our own HTTP reader against a loopback HTTP server, the proxy of the user's
// settings, and the registry key class.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <psapi.h>

#include <string>
#include <vector>

#include "fw/internet_session.h"
#include "fw/system_proxy.h"
#include "fw/registry_key.h"
#include "news/news_fetch.h"
#include "platform/wide_win.h"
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
    ASSERT_EQ(session.OpenURL(loopback::Url("/tools/news.txt"), file), URL_OPENED);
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

// The response DIR/raw/NAME that the server sends as it is; its address.
std::string ServeRaw(const std::string& name, const std::string& response) {
    loopback::Serve(loopback::Root() + "\\raw\\" + name, response);
    return loopback::Url("/raw/" + name);
}

// A response whose status line and headers, with the blank line after them, take exactly
// headBytes; the filler is one long header line, or many short ones.
std::string ResponseWithHead(size_t headBytes, bool oneLongLine, const std::string& body) {
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    const std::string end = "\r\n";
    while (!oneLongLine && head.size() + 80 < headBytes) head += "X-Filler: " + std::string(28, 'b') + "\r\n";
    const std::string name = "X-Last: ";
    head += name + std::string(headBytes - head.size() - name.size() - 2 - end.size(), 'a') + "\r\n";
    return head + end + body;
}

// A head of the limit's size opens; one byte more is refused as a failed open, with either
// one line taking nearly all of it or many.
TEST_F(FetchTest, TheHeadLimitHoldsAtItsSizeAndNotOneByteOver) {
    for (const bool oneLongLine : {true, false}) {
        for (const size_t size : {HTTP_HEAD_LIMIT, HTTP_HEAD_LIMIT + 1}) {
            const std::string response = ResponseWithHead(size, oneLongLine, "id=head");
            ASSERT_EQ(response.find("\r\n\r\n") + 4, size);
            const NewsFetch fetch = FetchNewsText(ServeRaw("head", response));
            const bool fits = size <= HTTP_HEAD_LIMIT;
            EXPECT_EQ(fetch.outcome, fits ? NEWS_FETCHED : NEWS_OPEN_FAILED) << size << " " << oneLongLine;
            EXPECT_EQ(fetch.text, fits ? "id=head" : "") << size << " " << oneLongLine;
        }
    }
}

// A header line that never ends: the fetch lets go within the limit, the server soon sees it
// go, and the process has not grown by what the server kept sending.
TEST_F(FetchTest, AnEndlessHeaderLineIsAFailedOpenAndMemoryStaysBounded) {
    PROCESS_MEMORY_COUNTERS before = {};
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof(before)));
    const NewsFetch fetch = FetchNewsText(loopback::Url("/endless-header"));
    EXPECT_EQ(fetch.outcome, NEWS_OPEN_FAILED);
    EXPECT_EQ(fetch.text, "");
    PROCESS_MEMORY_COUNTERS after = {};
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof(after)));
    EXPECT_LT(after.PeakPagefileUsage - before.PeakPagefileUsage, 8u << 20);
    const std::string ended = loopback::Root() + "\\endless-ended";
    for (int i = 0; i < 400 && GetFileAttributesA(ended.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(25);
    const long long sent = std::atoll(loopback::ReadAll(ended).c_str());
    EXPECT_GT(sent, 0) << "the server never saw the fetch let go";
    EXPECT_LT(sent, 64LL << 20) << "the fetch read on after the limit";
}

// Bodies as their heads frame them: chunks (with extensions and trailers), up to the close,
// an empty length; line ends of a bare LF; an interim head before the real one. Chunks that
// break off or do not parse are a failed read; a head that is no HTTP, or two lengths that
// disagree, a failed open.
TEST_F(FetchTest, BodiesAsTheirHeadsFrameThem) {
    struct FramingCase {
        const char* name;
        std::string response;
        NewsFetchOutcome outcome;
        std::string text;
    } cases[] = {
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nid= \r\n6;x=1\r\nchunks\r\n0\r\nX-T: 1\r\n\r\n",
         NEWS_FETCHED, "id= chunks"},
        {"chunked-long", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1F40\r\n" + std::string(8000, 'c') + "\r\n0\r\n\r\n",
         NEWS_FETCHED, std::string(8000, 'c')},
        {"chunked-cut", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nid=cut", NEWS_READ_FAILED, ""},
        {"chunked-no-last", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nid\r\n", NEWS_READ_FAILED, ""},
        {"chunked-bad-size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nid\r\n0\r\n\r\n", NEWS_READ_FAILED,
         ""},
        {"until-close", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nid=closed\r\n", NEWS_FETCHED, "id=closed\r\n"},
        {"empty", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nnot body", NEWS_FETCHED, ""},
        {"bare-lf", "HTTP/1.1 200 OK\nContent-Length: 5\n\nid=lf", NEWS_FETCHED, "id=lf"},
        {"interim", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nid=i", NEWS_FETCHED, "id=i"},
        {"not-http", "SSH-2.0-server\r\n\r\n", NEWS_OPEN_FAILED, ""},
        {"two-lengths", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Length: 5\r\n\r\nid=2x", NEWS_OPEN_FAILED, ""},
    };
    for (const FramingCase& c : cases) {
        const NewsFetch fetch = FetchNewsText(ServeRaw(c.name, c.response));
        EXPECT_EQ(fetch.outcome, c.outcome) << c.name;
        EXPECT_EQ(fetch.text, c.text) << c.name;
    }
}

// A redirect to another address on the server is followed; one that leads round in a circle
// ends after a few, as the page it is.
TEST_F(FetchTest, RedirectsAreFollowedAFewTimes) {
    loopback::Serve(loopback::NewsFile(), "id=moved\r\n");
    const std::string moved = ServeRaw("moved", "HTTP/1.1 302 Found\r\nLocation: /tools/news.txt\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(FetchNewsText(moved).text, "id=moved\r\n");
    const std::string circle = ServeRaw("circle", "HTTP/1.1 301 Moved\r\nLocation: " + loopback::Url("/raw/circle") +
                                                      "\r\nContent-Length: 6\r\n\r\ncircle");
    const NewsFetch fetch = FetchNewsText(circle);
    EXPECT_EQ(fetch.outcome, NEWS_FETCHED);
    EXPECT_EQ(fetch.text, "circle");
}

// Which proxy a request takes from the user's internet settings.
TEST(SystemProxy, TheSettingsNameTheProxyForAHost) {
    struct ProxyCase {
        bool enabled;
        const char* server;
        const char* bypass;
        const char* host;
        const char* proxy;  // host:port, or empty for direct
    } cases[] = {
        {true, "proxy.test:8080", "", "www.ostrilan.cn", "proxy.test:8080"},
        {true, "http://proxy.test:3128/", "", "www.ostrilan.cn", "proxy.test:3128"},
        {true, "proxy.test", "", "www.ostrilan.cn", "proxy.test:80"},
        {true, "ftp=f.test:21;http=h.test:8000;https=s.test:443", "", "www.ostrilan.cn", "h.test:8000"},
        {true, "ftp=f.test:21;https=s.test:443", "", "www.ostrilan.cn", ""},
        {false, "proxy.test:8080", "", "www.ostrilan.cn", ""},
        {true, "proxy.test:8080", "<local>", "intranet", ""},
        {true, "proxy.test:8080", "<local>", "www.ostrilan.cn", "proxy.test:8080"},
        {true, "proxy.test:8080", "*.cn; other.test", "WWW.Ostrilan.CN", ""},
        {true, "proxy.test:8080", "*.cn", "www.ostrilan.com", "proxy.test:8080"},
        {true, "proxy.test:8080", "", "127.0.0.1", ""},
        {true, "proxy.test:8080", "", "localhost", ""},
        {true, "proxy.test:99999", "", "www.ostrilan.cn", ""},
    };
    for (const ProxyCase& c : cases) {
        ProxySettings settings;
        settings.enabled = c.enabled;
        settings.server = c.server;
        settings.bypass = c.bypass;
        std::string host;
        unsigned port = 0;
        const bool via = ProxyFor(settings, c.host, host, port);
        EXPECT_EQ(via ? host + ":" + std::to_string(port) : std::string(), c.proxy) << c.server << " / " << c.host;
    }
}

// The user's proxy values as they were, put back when the test ends.
class CSavedProxyValues {
public:
    CSavedProxyValues() {
        RegCreateKeyExW(HKEY_CURRENT_USER, SETTINGS, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &m_key,
                        nullptr);
        for (Saved& value : m_values) {
            DWORD size = sizeof(value.data);
            value.present = RegQueryValueExW(m_key, value.name, nullptr, &value.type, value.data, &size) == ERROR_SUCCESS;
            value.size = size;
        }
    }
    ~CSavedProxyValues() {
        for (const Saved& value : m_values) {
            if (value.present)
                RegSetValueExW(m_key, value.name, 0, value.type, value.data, value.size);
            else
                RegDeleteValueW(m_key, value.name);
        }
        RegCloseKey(m_key);
    }
    CSavedProxyValues(const CSavedProxyValues&) = delete;
    CSavedProxyValues& operator=(const CSavedProxyValues&) = delete;

    void Set(bool enabled, const std::wstring& server, const std::wstring& bypass) {
        const DWORD on = enabled ? 1 : 0;
        RegSetValueExW(m_key, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof(on));
        RegSetValueExW(m_key, L"ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                       static_cast<DWORD>((server.size() + 1) * sizeof(wchar_t)));
        RegSetValueExW(m_key, L"ProxyOverride", 0, REG_SZ, reinterpret_cast<const BYTE*>(bypass.c_str()),
                       static_cast<DWORD>((bypass.size() + 1) * sizeof(wchar_t)));
    }

private:
    static constexpr const wchar_t* SETTINGS = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    struct Saved {
        const wchar_t* name;
        bool present;
        DWORD type;
        DWORD size;
        BYTE data[1024];
    };
    HKEY m_key = nullptr;
    Saved m_values[3] = {{L"ProxyEnable", false, 0, 0, {}}, {L"ProxyServer", false, 0, 0, {}},
                         {L"ProxyOverride", false, 0, 0, {}}};
};

// With a proxy in the user's settings a fetch asks it for the whole address; a host on the
// bypass list goes direct (and this one, which no name server knows, fails to open).
TEST_F(FetchTest, TheProxyOfTheUsersSettingsIsAskedForTheWholeAddress) {
    CSavedProxyValues saved;
    saved.Set(true, platform::ToWide("http=127.0.0.1:" + loopback::Env("NEWS_TEST_PORT")), L"<local>");
    const std::string log = loopback::Root() + "\\requests.log";
    DeleteFileA(log.c_str());
    EXPECT_EQ(FetchNewsText("http://news.invalid/tools/news.txt").outcome, NEWS_FETCHED);
    EXPECT_EQ(loopback::ReadAll(log), "http://news.invalid/tools/news.txt\tnews_fetch_win_test\n");
    saved.Set(true, platform::ToWide("127.0.0.1:" + loopback::Env("NEWS_TEST_PORT")), L"*.invalid");
    EXPECT_EQ(FetchNewsText("http://news.invalid/tools/news.txt").outcome, NEWS_OPEN_FAILED);
    EXPECT_EQ(loopback::ReadAll(log), "http://news.invalid/tools/news.txt\tnews_fetch_win_test\n") << "went direct";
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
