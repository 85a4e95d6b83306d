// Percent-encoding of request targets after RFC 3986: pchar = unreserved / sub-delims / ":" / "@" / pct-encoded.
#include "http/request_path.h"

#include <cstring>

namespace {

bool isUnreservedOrDelimiter(unsigned char byte) {
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) return true;
    // strchr also matches the terminating NUL of its list, so a zero byte is ruled out first and
    // gets escaped as %00.
    return byte != 0 && std::strchr("-._~!$&'()*+,;=:@/", byte) != nullptr;
}

void appendEncoded(std::string& out, unsigned char byte) {
    static const char hex[] = "0123456789ABCDEF";
    out.push_back('%');
    // The high four bits come first: byte 0xE9 gives 'E' then '9', so "%E9".
    out.push_back(hex[byte >> 4]);
    out.push_back(hex[byte & 15]);
}

}  // namespace

std::string encodeRequestPath(std::string_view path) {
    std::string out = "/";
    out.reserve(path.size() + 1);
    for (unsigned char byte : path) {
        // '%' is not in the kept set, so the path must arrive unescaped: "a%20b" would become
        // "/a%2520b".
        if (isUnreservedOrDelimiter(byte))
            out.push_back(static_cast<char>(byte));
        else
            appendEncoded(out, byte);
    }
    return out;
}

std::string encodeRedirectTarget(std::string_view pathAndQuery) {
    std::string out = "/";
    for (unsigned char byte : pathAndQuery) {
        if (byte == '#') break;
        // '%' passes through here so that escapes already in the URL are not escaped a second
        // time.
        if (isUnreservedOrDelimiter(byte) || byte == '%' || byte == '?')
            out.push_back(static_cast<char>(byte));
        else
            appendEncoded(out, byte);
    }
    return out;
}
