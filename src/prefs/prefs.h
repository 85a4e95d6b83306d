// The preferences record and its file "PROGDIR:ravelportgui.prefs".
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct Prefs {
    std::optional<std::string> mirrorPath;  // none, or a non-empty path ending in ':' or '/'
    std::optional<std::string> server;      // RAVELPORTSERVER: "host" or "host:port"; none = build default
    bool saved = false;                     // the preferences window was left with Save
};

void readPrefs(Prefs& prefs);
void writePrefs(const Prefs& prefs);
// A copy of path that ends in ':' or '/' ("%s/" when it ends in neither).
std::string normaliseDirPath(std::string_view path);
