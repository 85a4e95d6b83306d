// The repository server setting: "https://host[:port]", "http://host[:port]" or "host[:port]" from the preferences, else the build's default.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"

struct Prefs;

struct RepositoryServer {
    std::string host;    // letters, digits, '-', '_' and '.' alone, or an IPv6 address without its brackets
    UWORD port = 80;
    bool secure = false; // https: TLS on the connection, and never a redirect back to plain http
};

// Why a setting names no server; each has its sentence in serverSettingProblemText.
enum class ServerSettingProblem {
    None,
    Empty,
    OtherScheme,  // a scheme other than http:// and https://
    UserInfo,     // a user name or password before '@'
    Path,         // anything after the host and port but a single '/'
    EmptyHost,
    BadHost,      // a byte a host name cannot hold (a blank, a second ':', brackets ...), or too long,
                  // or brackets around anything but an IPv6 address
    BadPort,      // not 1 to 65535 in decimal digits
};

// A port written in decimal digits, 1 to 65535; none for anything else.
std::optional<UWORD> parsePortNumber(std::string_view digits);
// True for a host name or IPv4 address the resolver may be asked about: labels of letters,
// digits, '-' and '_' joined by single dots, at most 253 bytes.
bool isResolvableHostName(std::string_view host);
// True for an IPv6 address as RFC 4291 writes it (eight groups of up to four hex digits, one
// "::" for a run of zero groups, an IPv4 address in the last 32 bits), without brackets or zone.
bool isIPv6Address(std::string_view host);
// The host as it stands in a URL or a Host header: an IPv6 address in brackets, a name as it is.
std::string hostInUrl(std::string_view host);
// The host and the port, when one is written, of an authority: host [":" port], the host a name
// or an IPv6 address in brackets; none, with the reason in problem (may be null), for another text.
struct Authority {
    std::string host;  // an IPv6 address without its brackets
    std::optional<UWORD> port;
};
std::optional<Authority> parseAuthority(std::string_view authority, ServerSettingProblem* problem = nullptr);
// The server of a setting text; none, with the reason in problem (may be null), when it names none.
std::optional<RepositoryServer> parseRepositoryServer(std::string_view setting, ServerSettingProblem* problem = nullptr);
// The sentence for a refused setting, e.g. "The server names a path; give only the host and port".
std::string serverSettingProblemText(ServerSettingProblem problem);
// The sentence for a setting that names no server, or empty when it names one.
std::string serverSettingRefusal(std::string_view setting);
// The server the preferences name (prefs may be null), or the build-time default RAVELPORT_DEFAULT_SERVER.
std::optional<RepositoryServer> repositoryServer(const Prefs* prefs);
// How the server is named to the person: "host", "host:port", "https://host" or "https://host:port",
// the port shown only when it is not the scheme's own, an IPv6 host in brackets.
std::string serverText(const RepositoryServer& server);
