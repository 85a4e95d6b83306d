// Reading the repository server setting.
//
// Grammar (schemes without regard to case):
//   setting   = [ ( "http" / "https" ) "://" ] authority [ "/" ]
//   authority = host [ ":" port ]
//   host      = name / "[" IPv6address "]"  ; RFC 3986, without a zone
//   name      = label *( "." label )        ; at most 253 bytes, as DNS allows
//   label     = 1*63( ALPHA / DIGIT / "-" / "_" )
//   port      = 1*5DIGIT                    ; 1 to 65535; 80 for http, 443 for https when absent
#include "http/repository_server.h"

#include "prefs/prefs.h"

#ifndef RAVELPORT_DEFAULT_SERVER
#error "RAVELPORT_DEFAULT_SERVER names the repository server used when the preferences name none"
#endif

namespace {

// Reads a server setting into scheme, host and port, and writes such a server back as text.
// parseRepositoryServer strips the scheme and a closing slash and hands the rest to
// parseAuthority, which redirects and proxy settings also go through; that one tells bracketed
// IPv6 addresses from names and checks each by its own rules. A refusal travels back as an empty
// result plus, where the caller passed a place for it, a ServerSettingProblem that
// serverSettingProblemText turns into a sentence. Nothing here looks a host up; the checks are of
// form only.
constexpr size_t maxHostBytes = 253;
constexpr size_t maxLabelBytes = 63;
constexpr UWORD plainPort = 80;
constexpr UWORD securePort = 443;

bool isLabelByte(char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '_';
}

// Only text is folded, so the second argument must already be in lower case.
bool sameLetters(std::string_view text, std::string_view lowerCase) {
    if (text.size() != lowerCase.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char byte = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (byte != lowerCase[i]) return false;
    }
    return true;
}

// Lets a parser store the reason and return none in one statement; problem may be null when the
// caller does not ask for it.
std::nullopt_t refuse(ServerSettingProblem reason, ServerSettingProblem* problem) {
    if (problem) *problem = reason;
    return std::nullopt;
}

}  // namespace

std::optional<UWORD> parsePortNumber(std::string_view digits) {
    // Five digits reach at most 99999, so the sum below cannot overflow before the range is
    // checked. Leading zeros pass: "00080" is 80.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    ULONG port = 0;
    for (char digit : digits) {
        if (digit < '0' || digit > '9') return std::nullopt;
        port = port * 10 + static_cast<ULONG>(digit - '0');
    }
    if (port == 0 || port > 65535) return std::nullopt;
    return static_cast<UWORD>(port);
}

bool isResolvableHostName(std::string_view host) {
    if (host.empty() || host.size() > maxHostBytes) return false;
    size_t labelBytes = 0;
    for (char byte : host) {
        if (byte == '.') {
            // An empty label, from a leading dot or two dots in a row, is refused here; the return
            // after the loop refuses one left by a trailing dot. An IPv4 address passes as four
            // labels of digits.
            if (labelBytes == 0) return false;
            labelBytes = 0;
        } else if (!isLabelByte(byte) || ++labelBytes > maxLabelBytes) {
            return false;
        }
    }
    return labelBytes > 0;
}

namespace {

bool isHexDigit(char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
}

bool isDottedQuad(std::string_view text) {
    int parts = 0;
    while (true) {
        const size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        // Leading zeros are refused, since some readers take "010" as octal. With at most three
        // digits the value stays below 1000.
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
        int value = 0;
        for (char digit : part) {
            if (digit < '0' || digit > '9') return false;
            value = value * 10 + (digit - '0');
        }
        // Counts the part as it checks it, so a fifth part ends the loop at once, and fewer than
        // four fail at the last one.
        if (value > 255 || ++parts > 4) return false;
        if (dot == std::string_view::npos) return parts == 4;
        text.remove_prefix(dot + 1);
    }
}

// The count of 16-bit groups in a run of "h16:h16:..." (empty is none); -1 when malformed. The
// last group may be an IPv4 address, which counts two.
int groupCount(std::string_view run, bool mayEndInIPv4) {
    if (run.empty()) return 0;
    int groups = 0;
    while (true) {
        const size_t colon = run.find(':');
        const std::string_view group = run.substr(0, colon);
        if (colon == std::string_view::npos && mayEndInIPv4 && group.find('.') != std::string_view::npos)
            return isDottedQuad(group) ? groups + 2 : -1;
        // An empty group here comes from a stray colon, as in "1:2:" or ":1"; a wholly empty run
        // was already answered with 0.
        if (group.empty() || group.size() > 4) return -1;
        for (char byte : group)
            if (!isHexDigit(byte)) return -1;
        ++groups;
        if (colon == std::string_view::npos) return groups;
        run.remove_prefix(colon + 1);
    }
}

}  // namespace

bool isIPv6Address(std::string_view host) {
    constexpr size_t longestAddress = 45;  // eight groups with an IPv4 tail
    if (host.size() < 2 || host.size() > longestAddress) return false;
    const size_t gap = host.find("::");
    // Without "::" all eight groups must be written out.
    if (gap == std::string_view::npos) return groupCount(host, true) == 8;
    // Searching from gap + 1 finds a second "::" and also the overlapping one in ":::".
    if (host.find("::", gap + 1) != std::string_view::npos) return false;
    // No IPv4 form is allowed before the gap, because it may stand only at the very end of the
    // address.
    const int before = groupCount(host.substr(0, gap), false);
    const int after = groupCount(host.substr(gap + 2), true);
    return before >= 0 && after >= 0 && before + after <= 7;
}

std::string hostInUrl(std::string_view host) {
    return isIPv6Address(host) ? "[" + std::string(host) + "]" : std::string(host);
}

std::optional<RepositoryServer> parseRepositoryServer(std::string_view setting, ServerSettingProblem* problem) {
    // Cleared first, because parseAuthority writes to problem only on a refusal and a caller may
    // pass in an old value.
    if (problem) *problem = ServerSettingProblem::None;
    if (setting.empty()) return refuse(ServerSettingProblem::Empty, problem);
    RepositoryServer server;
    std::string_view rest = setting;
    if (const size_t schemeEnd = rest.find("://"); schemeEnd != std::string_view::npos) {
        const std::string_view scheme = rest.substr(0, schemeEnd);
        if (sameLetters(scheme, "https"))
            server.secure = true;
        else if (!sameLetters(scheme, "http"))
            return refuse(ServerSettingProblem::OtherScheme, problem);
        rest.remove_prefix(schemeEnd + 3);
    }
    const size_t authorityEnd = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authorityEnd);
    if (authorityEnd != std::string_view::npos && rest.substr(authorityEnd) != "/")
        return refuse(ServerSettingProblem::Path, problem);
    // Tested before the authority is split, for the sake of the message: "user:pw@host" would
    // otherwise be read as host "user" with a bad port.
    if (authority.find('@') != std::string_view::npos) return refuse(ServerSettingProblem::UserInfo, problem);
    std::optional<Authority> parsed = parseAuthority(authority, problem);
    // parseAuthority has already stored the reason in problem.
    if (!parsed) return std::nullopt;
    server.host = std::move(parsed->host);
    server.port = parsed->port.value_or(server.secure ? securePort : plainPort);
    return server;
}

std::optional<Authority> parseAuthority(std::string_view authority, ServerSettingProblem* problem) {
    std::string_view host;
    size_t colon = std::string_view::npos;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return refuse(ServerSettingProblem::BadHost, problem);
        host = authority.substr(1, close - 1);
        if (!isIPv6Address(host)) return refuse(ServerSettingProblem::BadHost, problem);
        // Behind ']' there may be nothing or a ':' with the port; the colons inside the brackets
        // are never searched for one.
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return refuse(ServerSettingProblem::BadHost, problem);
            colon = close + 1;
        }
    } else {
        // The first colon ends the host, so an IPv6 address without brackets is refused: "fe80::1"
        // splits into "fe80" and the port ":1".
        colon = authority.find(':');
        host = authority.substr(0, colon);
        if (host.empty()) return refuse(ServerSettingProblem::EmptyHost, problem);
        if (!isResolvableHostName(host)) return refuse(ServerSettingProblem::BadHost, problem);
    }
    Authority parsed{std::string(host), std::nullopt};
    if (colon == std::string_view::npos) return parsed;
    // A colon with nothing behind it is refused too, since parsePortNumber takes no empty text. An
    // absent port stays empty, so that each caller can put in its own default.
    parsed.port = parsePortNumber(authority.substr(colon + 1));
    if (!parsed.port) return refuse(ServerSettingProblem::BadPort, problem);
    return parsed;
}

std::string serverSettingProblemText(ServerSettingProblem problem) {
    switch (problem) {
    case ServerSettingProblem::None: return std::string();
    case ServerSettingProblem::Empty: return "No server is given";
    case ServerSettingProblem::OtherScheme: return "The server must begin with https://, http:// or the host name";
    case ServerSettingProblem::UserInfo: return "The server may not hold a user name or password";
    case ServerSettingProblem::Path: return "The server names a path; give only the host and its port";
    case ServerSettingProblem::EmptyHost: return "The server names no host";
    case ServerSettingProblem::BadHost:
        return "The server's host name may hold only letters, digits, '-', '_' and single dots";
    case ServerSettingProblem::BadPort: return "The server's port must be a number from 1 to 65535";
    }
    // Reached only by a value outside the enumerators. With no default label above, a compiler can
    // warn when a new problem has no sentence.
    return std::string();
}

std::string serverSettingRefusal(std::string_view setting) {
    ServerSettingProblem problem = ServerSettingProblem::None;
    // Only the reason is wanted; a setting that parses leaves it None, which gives the empty text.
    parseRepositoryServer(setting, &problem);
    return serverSettingProblemText(problem);
}

std::optional<RepositoryServer> repositoryServer(const Prefs* prefs) {
    // An empty preference means the built-in server, but one that is malformed gives none instead
    // of quietly falling back to it.
    if (prefs && prefs->server && !prefs->server->empty()) return parseRepositoryServer(*prefs->server);
    return parseRepositoryServer(RAVELPORT_DEFAULT_SERVER);
}

std::string serverText(const RepositoryServer& server) {
    const UWORD ownPort = server.secure ? securePort : plainPort;
    std::string text = server.secure ? "https://" + hostInUrl(server.host) : hostInUrl(server.host);
    if (server.port != ownPort) text += ":" + std::to_string(server.port);
    return text;
}
