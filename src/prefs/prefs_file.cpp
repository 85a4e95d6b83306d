// The preferences file "PROGDIR:ravelportgui.prefs": reading it line by line and writing it whole.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "prefs/prefs.h"

namespace {

constexpr char kPrefsFileName[] = "PROGDIR:ravelportgui.prefs";
constexpr char kPrefsTempName[] = "PROGDIR:ravelportgui.prefs.new";
constexpr char kSyntaxError[] = "Syntax error in prefs file";

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

using LineBuffer = std::array<char, kPrefsLineBufferSize>;

// The next piece of a line as FGets delivers it, NUL bytes inside the line included: the buffer
// is filled with a non-NUL byte first, so the terminator FGets writes is its last NUL.
bool readPiece(FileHandle* file, LineBuffer& buffer, std::string_view& piece) {
    buffer.fill('\x01');
    if (!FGets(file, buffer.data(), buffer.size())) return false;
    const auto terminator = std::find(buffer.rbegin(), buffer.rend(), '\0');
    piece = std::string_view(buffer.data(), terminator == buffer.rend() ? 0 : std::size_t(buffer.rend() - terminator - 1));
    return true;
}

bool endsLine(std::string_view piece) { return !piece.empty() && piece.back() == '\n'; }

// A piece that fills the buffer without its line end may be followed by the rest of the line,
// which is read and dropped here; true when that rest held more than a line end.
bool skipRestOfLine(FileHandle* file, LineBuffer& scratch) {
    bool more = false;
    std::string_view piece;
    while (readPiece(file, scratch, piece)) {
        if (piece.find_first_not_of("\r\n") != std::string_view::npos) more = true;
        if (endsLine(piece)) break;
    }
    return more;
}

void applyPrefsLine(Prefs& prefs, std::string_view line, bool lineTooLong, std::string& key, std::string& value) {
    const bool fits = parsePrefsLine(line, key, value);
    if (fits && (key.empty() || equalsIgnoringCase(key, "comment"))) return;
    if (!fits || lineTooLong) {
        PutStr(kSyntaxError);
    } else if (equalsIgnoringCase(key, "ravelportpath")) {
        // An empty value would make the mirror the host's root directory; it names no path.
        if (!value.empty()) prefs.mirrorPath = normaliseDirPath(value);
    } else if (equalsIgnoringCase(key, "ravelportserver")) {
        if (!value.empty()) prefs.server = value;
    } else {
        PutStr(kSyntaxError);
    }
}

}  // namespace

void readPrefs(Prefs& prefs) {
    prefs.mirrorPath.reset();
    prefs.server.reset();
    FileHandle* file = Open(kPrefsFileName, MODE_OLDFILE);
    if (!file) return;
    LineBuffer line, scratch;
    std::string key, value;
    key.reserve(kPrefsKeyBufferSize);
    value.reserve(kPrefsValueBufferSize);
    std::string_view piece;
    while (readPiece(file, line, piece)) {
        const bool fillsBuffer = piece.size() == kPrefsLineBufferSize - 1 && !endsLine(piece);
        const bool lineTooLong = fillsBuffer && skipRestOfLine(file, scratch);
        applyPrefsLine(prefs, piece, lineTooLong, key, value);
    }
    Close(file);
}

void writePrefs(const Prefs& prefs) {
    FileHandle* file = Open(kPrefsTempName, MODE_NEWFILE);
    if (!file) return;
    bool written = FPuts(file, "; RavelportGUI") != -1 && FPuts(file, "\n; Preferences file\n\n") != -1;
    if (written && prefs.mirrorPath) written = FPrintf(file, "RAVELPORTPATH=%s\n", prefs.mirrorPath->c_str()) != -1;
    if (written && prefs.server) written = FPrintf(file, "RAVELPORTSERVER=%s\n", prefs.server->c_str()) != -1;
    written = Close(file) && written;
    if (!written || !Rename(kPrefsTempName, kPrefsFileName)) DeleteFile(kPrefsTempName);
}

std::string normaliseDirPath(std::string_view path) {
    std::string normalised(path);
    if (normalised.empty() || (normalised.back() != ':' && normalised.back() != '/')) normalised += '/';
    return normalised;
}
