// Request targets: a repository path percent-encoded for the request line, and a redirect's path made safe.
#pragma once

#include <string>
#include <string_view>

// "/" followed by path, with every byte that may not stand in a path segment as %XX; letters,
// digits, -._~!$&'()*+,;=:@ and '/' stay as they are.
std::string encodeRequestPath(std::string_view path);
// A path (and query) taken from a Location URL, with the fragment dropped and the bytes that
// may appear nowhere in a URL (blanks, controls, non-ASCII, "<>\^`{|}) as %XX; '%', '?' stay.
std::string encodeRedirectTarget(std::string_view pathAndQuery);
