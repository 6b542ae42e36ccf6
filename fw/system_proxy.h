#pragma once
// The proxy that the user's internet settings name for plain HTTP, as the system's own
// internet layer takes them: on or off, the server (one for every protocol, or "http=" among
// several), and the hosts reached directly ("<local>" for names without a dot, and patterns
// with '*').
#include <string>

struct ProxySettings {
    bool enabled = false;
    std::string server;  // ProxyServer
    std::string bypass;  // ProxyOverride
};

// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings.
ProxySettings ReadSystemProxySettings();

// The proxy a request to host goes through, or false to go direct. The machine's own
// addresses (localhost, 127.x.x.x, ::1) always go direct.
bool ProxyFor(const ProxySettings& settings, const std::string& host, std::string& proxyHost, unsigned& proxyPort);
