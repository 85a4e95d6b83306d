// Reading proxy settings and no_proxy lists.
//
// Grammar (the scheme without regard to case):
//   setting = [ "http://" ] [ userinfo "@" ] authority [ "/" ]
//   userinfo = user [ ":" password ]         ; each %XX-encoded where needed
//   authority = as the repository server's, port 1080 when absent
//   no_proxy = entry *( "," entry ), blanks around each ignored; entry = "*" / [ "." ] name
#include "http/proxy_setting.h"

#include <array>
#include <initializer_list>

#include "http/repository_server.h"

namespace {

// Turns proxy settings, from the preferences or the environment, into a route, and picks from it
// the proxy for a given host. proxyRouteFromEnvironment gathers the settings through
// parseProxySetting, which leaves the check of host and port to the repository server's parser.
// For each connection proxyFor then chooses by scheme and lets the no_proxy list overrule the
// choice. Credentials are kept decoded in the setting, and basicAuthorization encodes them for the
// request header.
constexpr size_t maxVariableBytes = 4096;  // longer than any proxy URL or no_proxy list seen in use

char lowerCase(char byte) { return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerCase(a[i]) != lowerCase(b[i])) return false;
    return true;
}

int hexValue(char byte) {
    if (byte >= '0' && byte <= '9') return byte - '0';
    if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
    return -1;
}

// A '%' without two hex digits behind it is kept as it stands, so "50%" stays "50%" while "%40"
// becomes '@'. Decoding is a single pass: "%2541" gives "%41", not 'A'.
std::string percentDecoded(std::string_view text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::optional<std::string> variable(const char* name) {
    std::array<char, maxVariableBytes> value{};
    const LONG length = GetVar(name, value.data(), static_cast<LONG>(value.size()), GVF_GLOBAL_ONLY);
    // A variable that is set but empty counts as unset, so the next name in a list gets its turn.
    if (length <= 0) return std::nullopt;
    return std::string(value.data(), static_cast<size_t>(length));
}

// The first variable that is set decides, even when its text does not parse; later names are then
// not tried.
std::optional<ProxySetting> proxyVariable(std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (const std::optional<std::string> value = variable(name)) return parseProxySetting(*value);
    return std::nullopt;
}

}  // namespace

std::string ProxySetting::text() const { return hostInUrl(host) + ":" + std::to_string(port); }

std::optional<ProxySetting> parseProxySetting(std::string_view setting) {
    std::string_view rest = setting;
    if (const size_t schemeEnd = rest.find("://"); schemeEnd != std::string_view::npos) {
        if (!sameIgnoringCase(rest.substr(0, schemeEnd), "http")) return std::nullopt;
        rest.remove_prefix(schemeEnd + 3);
    }
    ProxySetting proxy;
    const size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    // A lone "/" may follow the authority; a longer path, a query or a fragment refuses the
    // setting.
    if (authorityEnd != std::string_view::npos && rest.substr(authorityEnd) != "/") return std::nullopt;
    // The last '@' divides, since a host cannot hold one; a password with an unencoded '@'
    // therefore still reads whole.
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
        proxy.credentials = percentDecoded(authority.substr(0, at));
        // Basic credentials need the colon even without a password, so "user" becomes "user:".
        if (proxy.credentials.find(':') == std::string::npos) proxy.credentials += ':';
        authority.remove_prefix(at + 1);
    }
    // The authority reads as a server setting's; only the default port differs.
    const bool portGiven = authority.rfind(':') != std::string_view::npos && authority.back() != ']';
    const std::optional<RepositoryServer> server = parseRepositoryServer(authority);
    if (!server) return std::nullopt;
    proxy.host = server->host;
    // The server parser fills in 80 when no port is written, so its port is taken only when the
    // text had one: "host" keeps 1080, "host:80" gives 80. A text ending in ']' is a bare IPv6
    // address, whose colons are no port mark.
    if (portGiven) proxy.port = server->port;
    return proxy;
}

std::string proxySettingRefusal(std::string_view setting) {
    if (parseProxySetting(setting)) return std::string();
    return "The proxy must read http://host:port, with user:password@ before the host where it asks for them";
}

bool bypassesProxy(std::string_view noProxy, std::string_view host) {
    while (!noProxy.empty()) {
        const size_t comma = noProxy.find(',');
        std::string_view entry = noProxy.substr(0, comma);
        // The entry is cut from the list before any test can skip it, so every pass shortens the
        // list and the loop ends.
        noProxy.remove_prefix(comma == std::string_view::npos ? noProxy.size() : comma + 1);
        while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) entry.remove_prefix(1);
        while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.remove_suffix(1);
        if (entry == "*") return true;
        if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
        // The host is compared without brackets, so "[::1]" in the list has to lose its own to
        // match "::1".
        if (entry.size() >= 2 && entry.front() == '[' && entry.back() == ']') entry = entry.substr(1, entry.size() - 2);
        if (entry.empty() || entry.size() > host.size()) continue;
        const std::string_view tail = host.substr(host.size() - entry.size());
        // A shorter entry must begin right behind a dot. For "example.org" (11 bytes) and
        // "a.example.org" (13), index 13 - 11 - 1 = 1 is the dot; in "myexample.org" it is 'y',
        // and the host is not bypassed.
        if (sameIgnoringCase(tail, entry) && (tail.size() == host.size() || host[host.size() - entry.size() - 1] == '.'))
            return true;
    }
    return false;
}

ProxyRoute proxyRouteFromEnvironment(const std::optional<std::string>& preferencesProxy) {
    ProxyRoute route;
    route.noProxy = variable("no_proxy").value_or(variable("NO_PROXY").value_or(""));
    if (preferencesProxy && !preferencesProxy->empty()) {
        // A proxy from the preferences settles both schemes alone: the proxy variables are not
        // read, even when the text does not parse. The no_proxy list above still applies.
        route.forHttp = route.forHttps = parseProxySetting(*preferencesProxy);
        return route;
    }
    route.forHttp = proxyVariable({"http_proxy"});
    route.forHttps = proxyVariable({"https_proxy", "HTTPS_PROXY"});
    return route;
}

const ProxySetting* proxyFor(const ProxyRoute& route, bool secure, std::string_view host) {
    const std::optional<ProxySetting>& proxy = secure ? route.forHttps : route.forHttp;
    // The host is passed without brackets or port, the form bypassesProxy compares.
    if (!proxy || bypassesProxy(route.noProxy, host)) return nullptr;
    // Points into route, so it holds only while route lives and its proxies are not reassigned.
    return &*proxy;
}

std::string basicAuthorization(std::string_view credentials) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded = "Basic ";
    for (size_t i = 0; i < credentials.size(); i += 3) {
        const size_t left = credentials.size() - i;
        // Three bytes make 24 bits, read out as four 6-bit indexes: "a:b" gives 24, 19, 41, 34,
        // which is "YTpi". Bytes past the end count as 0 and their places become '=', so "a:"
        // gives "YTo=". The cast to UBYTE keeps bytes from 0x80 up from spreading their sign into
        // the group.
        const ULONG group = static_cast<UBYTE>(credentials[i]) << 16 |
                            (left > 1 ? static_cast<UBYTE>(credentials[i + 1]) << 8 : 0) |
                            (left > 2 ? static_cast<UBYTE>(credentials[i + 2]) : 0);
        encoded += alphabet[(group >> 18) & 63];
        encoded += alphabet[(group >> 12) & 63];
        encoded += left > 1 ? alphabet[(group >> 6) & 63] : '=';
        encoded += left > 2 ? alphabet[group & 63] : '=';
    }
    return encoded;
}
