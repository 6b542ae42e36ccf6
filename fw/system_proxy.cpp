/*
 * Takes a snapshot of the current user's proxy settings from the registry and decides from it
 * whether a host is reached through a proxy. ReadSystemProxySettings fills the struct, and
 * ProxyFor works on that struct alone, so later changes in the registry show only after another
 * read. Settings that are missing leave the proxy off or its strings empty.
 */
#include "fw/system_proxy.h"

#include <windows.h>

#include <cctype>
#include <vector>

#include "platform/wide_win.h"

namespace {

const wchar_t SETTINGS_KEY[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

std::string ReadText(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return "";
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
        return "";
    return platform::FromWide(text.data());
}

// The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
// above 127 can be.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The appended ';' pushes out the last entry, and empty ones are dropped: "a; b" gives "a" and
// "b".
std::vector<std::string> Entries(const std::string& list) {
    std::vector<std::string> entries;
    std::string entry;
    for (char c : list + ";") {
        if (c == ';' || c == ' ' || c == '\t') {
            if (!entry.empty()) entries.push_back(entry);
            entry.clear();
        } else {
            entry += c;
        }
    }
    return entries;
}

// The whole text must match. A '*' either stands for nothing or swallows one character and tries
// again: "*.lan" matches "pc.lan" after swallowing "p" and "c".
bool Matches(const char* pattern, const char* text) {
    if (*pattern == '\0') return *text == '\0';
    if (*pattern == '*') return Matches(pattern + 1, text) || (*text != '\0' && Matches(pattern, text + 1));
    return *text != '\0' && *pattern == *text && Matches(pattern + 1, text + 1);
}

bool IsLoopback(const std::string& host) {
    return host == "localhost" || host.compare(0, 4, "127.") == 0 || host == "::1" || host == "[::1]";
}

// Only the list is lowered here, so host must arrive in lower case.
bool Bypassed(const std::string& bypass, const std::string& host) {
    for (const std::string& entry : Entries(Lower(bypass))) {
        if (entry == "<local>" ? host.find('.') == std::string::npos : Matches(entry.c_str(), host.c_str()))
            return true;
    }
    return false;
}

// "host:port", "http://host:port/" or a list of "scheme=host:port".
std::string HttpServer(const std::string& server) {
    if (server.find('=') == std::string::npos) return server;
    // From "http=a:80;https=b:81" this takes "a:80". A list without an http entry gives an empty
    // server, which ProxyFor turns into a direct connection.
    for (const std::string& entry : Entries(server))
        if (Lower(entry.substr(0, 5)) == "http=") return entry.substr(5);
    return "";
}

}  // namespace

ProxySettings ReadSystemProxySettings() {
    ProxySettings settings;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SETTINGS_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return settings;
    DWORD enabled = 0;
    DWORD type = 0;
    DWORD size = sizeof(enabled);
    settings.enabled = RegQueryValueExW(key, L"ProxyEnable", nullptr, &type, reinterpret_cast<BYTE*>(&enabled),
                                        &size) == ERROR_SUCCESS &&
                       type == REG_DWORD && enabled != 0;
    settings.server = ReadText(key, L"ProxyServer");
    settings.bypass = ReadText(key, L"ProxyOverride");
    RegCloseKey(key);
    return settings;
}

// Use proxyHost and proxyPort only when the result is true, since they may be written before a bad
// port is found.
bool ProxyFor(const ProxySettings& settings, const std::string& host, std::string& proxyHost, unsigned& proxyPort) {
    const std::string name = Lower(host);
    if (!settings.enabled || IsLoopback(name) || Bypassed(settings.bypass, name)) return false;
    std::string server = HttpServer(settings.server);
    if (Lower(server.substr(0, 7)) == "http://") server = server.substr(7);
    server = server.substr(0, server.find('/'));
    const size_t colon = server.rfind(':');
    proxyHost = server.substr(0, colon);
    proxyPort = 80;
    if (colon != std::string::npos) {
        const std::string digits = server.substr(colon + 1);
        // Five digits at most keep std::stoul within range; values such as 70000 are then refused
        // below.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        proxyPort = static_cast<unsigned>(std::stoul(digits));
        if (proxyPort == 0 || proxyPort > 65535) return false;
    }
    return !proxyHost.empty();
}
