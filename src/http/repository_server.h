// The repository server setting: "host" or "host:port" from the preferences, else the build's default.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"

struct Prefs;

struct RepositoryServer {
    std::string host;
    UWORD port = 80;
};

// A port written in decimal digits, 1 to 65535; none for anything else.
std::optional<UWORD> parsePortNumber(std::string_view digits);
// The server of a setting text; none when the text names no host or a port outside 1 to 65535.
std::optional<RepositoryServer> parseRepositoryServer(std::string_view setting);
// The server the preferences name (prefs may be null), or the build-time default RAVELPORT_DEFAULT_SERVER.
std::optional<RepositoryServer> repositoryServer(const Prefs* prefs);
