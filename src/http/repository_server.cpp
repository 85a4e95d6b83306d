// Reading the repository server setting.
#include "http/repository_server.h"

#include "prefs/prefs.h"

#ifndef RAVELPORT_DEFAULT_SERVER
#error "RAVELPORT_DEFAULT_SERVER names the repository server used when the preferences name none"
#endif

std::optional<UWORD> parsePortNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    ULONG port = 0;
    for (char digit : digits) {
        if (digit < '0' || digit > '9') return std::nullopt;
        port = port * 10 + static_cast<ULONG>(digit - '0');
    }
    if (port == 0 || port > 65535) return std::nullopt;
    return static_cast<UWORD>(port);
}

std::optional<RepositoryServer> parseRepositoryServer(std::string_view setting) {
    const size_t colon = setting.rfind(':');
    RepositoryServer server;
    server.host = std::string(setting.substr(0, colon));
    if (server.host.empty()) return std::nullopt;
    if (colon == std::string_view::npos) return server;
    const std::optional<UWORD> port = parsePortNumber(setting.substr(colon + 1));
    if (!port) return std::nullopt;
    server.port = *port;
    return server;
}

std::optional<RepositoryServer> repositoryServer(const Prefs* prefs) {
    if (prefs && prefs->server && !prefs->server->empty()) return parseRepositoryServer(*prefs->server);
    return parseRepositoryServer(RAVELPORT_DEFAULT_SERVER);
}
