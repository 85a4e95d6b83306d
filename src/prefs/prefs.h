// The preferences record and its file "ravelportgui.prefs".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exec/exec.h"

// Where a window stands on the screen, and its size.
struct WindowBox {
    LONG left = 0;
    LONG top = 0;
    LONG width = 0;
    LONG height = 0;
    bool operator==(const WindowBox&) const = default;
};

struct Prefs {
    std::optional<std::string> mirrorPath;  // none, or a non-empty path ending in ':' or '/'
    std::optional<std::string> server;      // RAVELPORTSERVER: "[https://|http://]host[:port]"; none = build default
    std::optional<WindowBox> mainWindow;    // RAVELPORTWINDOW=left,top,width,height, where older versions kept the window's place
    std::optional<std::string> caFile;      // RAVELPORTCAFILE: a PEM file of further CAs to trust; none = the system's
    std::optional<std::string> proxy;       // RAVELPORTPROXY: the proxy for every server; none = http_proxy and https_proxy
    std::optional<std::string> rateLimit;   // RAVELPORTLIMIT: at most this many bytes a second ("500K"); none = no limit
    std::optional<std::string> connections; // RAVELPORTCONNECTIONS: connections a batch keeps busy ("1" to "16"); none = 4
    bool saved = false;                     // the preferences window was left with Save
};

// The reader's working limits: a line, a key and a value of at most one less character each.
constexpr std::size_t kPrefsLineBufferSize = 600;
constexpr std::size_t kPrefsKeyBufferSize = 100;
constexpr std::size_t kPrefsValueBufferSize = 500;

// A line of the file that readPrefs could not take.
struct PrefsProblem {
    LONG line = 0;     // counted from 1
    std::string what;  // "unknown setting \"foo\"", "the line is longer than 599 characters"
};

// Sets every setting of the record from the file; an unreadable file leaves them unset, silently.
// A mirror path that checkMirrorPath refuses as the root or the home directory is left unset too,
// so start-up asks for another. Each line it cannot take writes "Syntax error in prefs file\n" to
// the console and, with problems given, is added there too.
void readPrefs(Prefs& prefs, std::vector<PrefsProblem>* problems = nullptr);
// "/home/me/.config/ravelportgui/ravelportgui.prefs, line 3: unknown setting \"foo\"".
std::string prefsProblemText(const PrefsProblem& problem);
// Writes mirrorPath, server, caFile, proxy, rateLimit and connections into the file: each becomes the value of
// every line that sets its key, or a line of its own appended at the end, and a setting that is
// unset loses its lines; comments, blank lines and every other key stay as they are, byte for
// byte. A missing file is begun with the two comment lines and a blank line. The file is replaced
// through a temporary file renamed over it, so a failed write leaves it whole. False, writing
// nothing, when a value fails checkPrefsValue or the file cannot be read whole; false when it
// could not be written or put in place.
bool writePrefs(const Prefs& prefs);
// The file's name: "PROGDIR:ravelportgui.prefs" when this process may create files in the
// program's directory and it is not installed, else "ravelportgui/ravelportgui.prefs" in
// $XDG_CONFIG_HOME (an absolute one), or in ~/.config when it is unset; writePrefs creates that directory.
std::string prefsFileName();

// The window's place, in a state file of its own: "PROGDIR:ravelportgui.state" beside the
// preferences file there, else "ravelportgui/window.state" in $XDG_STATE_HOME (an absolute one),
// or in ~/.local/state when it is unset.
std::string windowStateFileName();
// The place the state file holds; none when it is missing, unreadable or holds none.
std::optional<WindowBox> readWindowState();
// Replaces the state file with the place, creating its directory; false when it could not.
bool writeWindowState(const WindowBox& box);
// "left,top,width,height": four decimal numbers that fit a LONG, the size at least 1 by 1; none otherwise.
std::optional<WindowBox> parseWindowBox(std::string_view text);

// "Could not write the preferences file /home/me/.config/ravelportgui/ravelportgui.prefs:
// Permission denied": the file by its host path and why writePrefs failed, from IoErr() ioError.
std::string prefsWriteFailureText(LONG ioError);
// Reads one line (up to its first '\n', '\r' or NUL) into key and value, blanks trimmed: both
// empty when the line has no key, key "comment" for a comment line. False, with both empty,
// when the key or the value is longer than the reader's buffers hold.
bool parsePrefsLine(std::string_view line, std::string& key, std::string& value);
// path with a leading "~" or "~/" standing for $HOME, as a shell reads it; unchanged when it has
// none or HOME is not an absolute path.
std::string withHomeExpanded(std::string_view path);
// A copy of path that ends in ':' or '/' ("%s/" when it ends in neither).
std::string normaliseDirPath(std::string_view path);

// ---- What the file can keep ------------------------------------------------------------------

enum class PrefsRefusal {
    None,
    Empty,          // a mirror path must name a directory
    LineEnd,        // a CR, LF or NUL would end the value early on reading
    LeadingBlank,   // the reader drops blanks at both ends of a value
    TrailingBlank,
    TooLong,        // longer than the reader's value buffer holds
    RootDirectory,  // Delete Obsolete would reach every file of the system
    HomeDirectory,  // ... or every file of the person
};

// Why value would not be read back from the file byte for byte; None when it would.
PrefsRefusal checkPrefsValue(std::string_view value);
// As checkPrefsValue for a mirror path, and also refuses an empty path, the root directory and
// the home directory itself, by whatever name (a link, "SYS:", "/tmp/..") they are given.
PrefsRefusal checkMirrorPath(std::string_view path);
// The requester's sentence for a refusal of the value that valueName names ("path", "server"),
// e.g. "The path ends in a blank, which the preferences file cannot keep".
std::string prefsRefusalText(PrefsRefusal refusal, std::string_view valueName);
