// Which proxy a connection goes through: the preferences' own, else http_proxy, https_proxy and
// no_proxy from the environment, read as curl reads them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"

// A proxy to talk HTTP to: "http://[user[:password]@]host[:port][/]", the scheme optional.
struct ProxySetting {
    std::string host;         // a name, an IPv4 address, or an IPv6 address without brackets
    UWORD port = 1080;        // curl's default for a proxy given without one
    std::string credentials;  // "user:password" with its %XX decoded, for Basic; empty for none

    // How the proxy is named to the person: host and port, never the credentials.
    std::string text() const;
};

// The proxies of both schemes and the hosts that bypass them.
struct ProxyRoute {
    std::optional<ProxySetting> forHttp;
    std::optional<ProxySetting> forHttps;
    std::string noProxy;  // no_proxy's list: names, ".domain" suffixes, addresses, or "*"
};

// The proxy of a setting text; none for an empty text, another scheme (socks, https), or a host
// or port that a server setting would refuse.
std::optional<ProxySetting> parseProxySetting(std::string_view setting);
// The sentence for a setting that names no proxy, or empty when it names one.
std::string proxySettingRefusal(std::string_view setting);
// True when host is named by the no_proxy list: "*", the host itself, or a domain it lies in
// ("example.org" and ".example.org" both take "a.example.org"), without regard to case.
bool bypassesProxy(std::string_view noProxy, std::string_view host);
// The route for a connection: preferencesProxy (RAVELPORTPROXY) for both schemes when set, else
// http_proxy for plain servers (lower case only, since HTTP_PROXY can be set by a CGI request)
// and https_proxy or HTTPS_PROXY for secure ones; no_proxy or NO_PROXY either way.
ProxyRoute proxyRouteFromEnvironment(const std::optional<std::string>& preferencesProxy);
// The proxy to use for host over the route (secure: an https server), or null to go direct.
const ProxySetting* proxyFor(const ProxyRoute& route, bool secure, std::string_view host);
// The Proxy-Authorization value for credentials "user:password": "Basic " and their base64.
std::string basicAuthorization(std::string_view credentials);
