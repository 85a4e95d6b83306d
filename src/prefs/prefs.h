// The preferences record and its file "PROGDIR:ravelportgui.prefs".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct Prefs {
    std::optional<std::string> mirrorPath;  // none, or a non-empty path ending in ':' or '/'
    std::optional<std::string> server;      // RAVELPORTSERVER: "host" or "host:port"; none = build default
    bool saved = false;                     // the preferences window was left with Save
};

// The reader's working limits: a line, a key and a value of at most one less character each.
constexpr std::size_t kPrefsLineBufferSize = 600;
constexpr std::size_t kPrefsKeyBufferSize = 100;
constexpr std::size_t kPrefsValueBufferSize = 500;

// Sets mirrorPath (and server) from the file; an unreadable file leaves both unset, silently.
void readPrefs(Prefs& prefs);
// Writes the file from mirrorPath and server through a temporary file renamed over the old one,
// so a failed write leaves the previous file whole; failures are silent.
void writePrefs(const Prefs& prefs);
// Reads one line (up to its first '\n', '\r' or NUL) into key and value, blanks trimmed: both
// empty when the line has no key, key "comment" for a comment line. False, with both empty,
// when the key or the value is longer than the reader's buffers hold.
bool parsePrefsLine(std::string_view line, std::string& key, std::string& value);
// A copy of path that ends in ':' or '/' ("%s/" when it ends in neither).
std::string normaliseDirPath(std::string_view path);
