// Redirect targets: an absolute URL, ("http://" / "https://") authority [ "/" path ], or an absolute path "/" path; nothing else is followed.
#include "http/redirect.h"

#include <optional>
#include <string>
#include <string_view>

#include "http/http_get.h"
#include "http/repository_server.h"
#include "http/request_path.h"
#include "http/transfer_limits.h"

namespace {

struct RedirectTarget {
    std::string host;
    UWORD port = 80;
    bool secure = false;
    std::string pathAndQuery;  // behind the '/' that ends the host, not encoded yet
};

// False for a target this client cannot follow (another scheme, no host, a bad port).
bool parseRedirectTarget(std::string_view location, const HttpConnection& current, RedirectTarget& target) {
    constexpr std::string_view plainScheme = "http://";
    constexpr std::string_view secureScheme = "https://";
    if (location.size() >= 1 && location[0] == '/' && (location.size() < 2 || location[1] != '/')) {
        target.host = current.hostName.value_or("");
        target.port = current.port;
        target.secure = current.secure;
        target.pathAndQuery = std::string(location.substr(1));
        return !target.host.empty();
    }
    target.secure = location.substr(0, secureScheme.size()) == secureScheme;
    if (!target.secure && location.substr(0, plainScheme.size()) != plainScheme) return false;
    const std::string_view rest = location.substr(target.secure ? secureScheme.size() : plainScheme.size());
    const size_t authorityEnd = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authorityEnd);
    std::optional<Authority> parsed = parseAuthority(authority);
    if (!parsed) return false;
    target.host = std::move(parsed->host);
    target.port = parsed->port.value_or(target.secure ? 443 : 80);
    if (authorityEnd == std::string_view::npos) return true;
    std::string_view path = rest.substr(authorityEnd);
    if (path[0] == '/') path.remove_prefix(1);
    target.pathAndQuery = std::string(path);
    return true;
}

}  // namespace

void followRedirect(HttpTransfer& transfer, const char* location, const char* localPath,
                    ProgressCallback progress) {
    HttpConnection& connection = *transfer.connection;
    const std::string locationCopy = location;
    RedirectTarget target;
    const bool followable = parseRedirectTarget(locationCopy, connection, target);
    // A secure setting is never given up for plain http behind the person's back.
    if (!followable || (connection.secure && !target.secure)) {
        transfer.error = followable ? TRANSFER_REDIRECT_TO_PLAIN_HTTP : TRANSFER_REDIRECT_NOT_FOLLOWABLE;
        transfer.errorDetail = locationCopy;
        return;
    }
    // A server that redirects in a circle would otherwise nest transfers without end.
    if (transfer.redirectsFollowed >= transferLimits().redirectsInARow) {
        transfer.error = TRANSFER_TOO_MANY_REDIRECTS;
        return;
    }
    ++transfer.redirectsFollowed;

    closeConnection(connection);
    transfer.error = openConnection(connection);
    if (transfer.error != TRANSFER_OK) return;
    connection.secure = target.secure;
    if (connectToHost(transfer, target.host.c_str(), target.port) != 0) return;
    httpGetTarget(transfer, encodeRedirectTarget(target.pathAndQuery), localPath, progress);
}
