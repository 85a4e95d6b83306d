// The preferences file: reading it line by line and writing it whole.
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "platform/dos/dos.h"
#include "prefs/prefs.h"

namespace {

constexpr char kSyntaxError[] = "Syntax error in prefs file\n";
constexpr char kTempSuffix[] = ".new";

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

// The text of one line followed across its pieces, as far as telling whether it holds a key: an
// '=' after its first non-blank character, that character not ';'.
struct LineText {
    bool started = false;   // the first non-blank character has been seen
    bool comment = false;   // and it was ';'
    bool holdsKey = false;
    bool ended = false;     // a '\n', '\r' or NUL has ended the text
};

// True when the piece carried the text further.
bool followLineText(LineText& text, std::string_view piece) {
    bool added = false;
    for (char c : piece) {
        if (c == '\n' || c == '\r' || c == '\0') {
            text.ended = true;
            break;
        }
        added = true;
        if (text.started) {
            if (c == '=' && !text.comment) text.holdsKey = true;
        } else if (c != ' ' && c != '\t') {
            text.started = true;
            text.comment = c == ';';
        }
    }
    return added;
}

// A piece that fills the buffer without its line end may be followed by the rest of the line,
// which is read and dropped here; true when that rest carried the line's text further.
bool skipRestOfLine(FileHandle* file, LineBuffer& scratch, LineText& text) {
    bool more = false;
    std::string_view piece;
    while (readPiece(file, scratch, piece)) {
        if (!text.ended && followLineText(text, piece)) more = true;
        if (endsLine(piece)) break;
    }
    return more;
}

// "left,top,width,height": four decimal numbers of at most nine digits each (so that they fit a
// LONG), the first two possibly negative, the size at least 1 by 1; none for anything else.
std::optional<WindowBox> parseWindowBox(std::string_view text) {
    LONG numbers[4] = {};
    for (std::size_t field = 0; field < 4; ++field) {
        if (field > 0) {
            if (text.empty() || text.front() != ',') return std::nullopt;
            text.remove_prefix(1);
        }
        const bool negative = !text.empty() && text.front() == '-';
        if (negative) text.remove_prefix(1);
        std::size_t digits = 0;
        LONG value = 0;
        for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
            if (digits == 9) return std::nullopt;
            value = value * 10 + (text[digits] - '0');
        }
        if (digits == 0) return std::nullopt;
        text.remove_prefix(digits);
        numbers[field] = negative ? -value : value;
    }
    if (!text.empty() || numbers[2] < 1 || numbers[3] < 1) return std::nullopt;
    return WindowBox{numbers[0], numbers[1], numbers[2], numbers[3]};
}

// A mirror path is kept unless it is the root or the home directory, where a delete would reach everything.
bool isSafeMirror(const std::string& path) {
    const PrefsRefusal refusal = checkMirrorPath(path);
    return refusal != PrefsRefusal::RootDirectory && refusal != PrefsRefusal::HomeDirectory;
}

// settingTooLong: the line holds a key and runs on beyond the piece in line.
void applyPrefsLine(Prefs& prefs, std::string_view line, bool settingTooLong, std::string& key, std::string& value) {
    const bool fits = parsePrefsLine(line, key, value);
    if (fits && equalsIgnoringCase(key, "comment")) return;
    if (fits && key.empty() && !settingTooLong) return;
    if (!fits || settingTooLong) {
        PutStr(kSyntaxError);
    } else if (equalsIgnoringCase(key, "ravelportpath")) {
        // An empty value would make the mirror the host's root directory; it names no path.
        if (value.empty()) return;
        prefs.mirrorPath = normaliseDirPath(value);
        if (!isSafeMirror(*prefs.mirrorPath)) prefs.mirrorPath.reset();
    } else if (equalsIgnoringCase(key, "ravelportserver")) {
        if (!value.empty()) prefs.server = value;
    } else if (equalsIgnoringCase(key, "ravelportcafile")) {
        if (!value.empty()) prefs.caFile = value;
    } else if (equalsIgnoringCase(key, "ravelportproxy")) {
        if (!value.empty()) prefs.proxy = value;
    } else if (equalsIgnoringCase(key, "ravelportlimit")) {
        if (!value.empty()) prefs.rateLimit = value;
    } else if (equalsIgnoringCase(key, "ravelportwindow")) {
        prefs.mainWindow = parseWindowBox(value);
    } else {
        PutStr(kSyntaxError);
    }
}

}  // namespace

void readPrefs(Prefs& prefs) {
    prefs.mirrorPath.reset();
    prefs.server.reset();
    prefs.mainWindow.reset();
    prefs.caFile.reset();
    prefs.proxy.reset();
    prefs.rateLimit.reset();
    FileHandle* file = Open(prefsFileName().c_str(), MODE_OLDFILE);
    if (!file) return;
    LineBuffer line, scratch;
    std::string key, value;
    key.reserve(kPrefsKeyBufferSize);
    value.reserve(kPrefsValueBufferSize);
    std::string_view piece;
    while (readPiece(file, line, piece)) {
        LineText text;
        followLineText(text, piece);
        const bool fillsBuffer = piece.size() == kPrefsLineBufferSize - 1 && !endsLine(piece);
        const bool runsOn = fillsBuffer && skipRestOfLine(file, scratch, text);
        applyPrefsLine(prefs, piece, runsOn && text.holdsKey, key, value);
    }
    Close(file);
}

bool writePrefs(const Prefs& prefs) {
    for (const auto& value : {prefs.mirrorPath, prefs.server, prefs.caFile, prefs.proxy, prefs.rateLimit})
        if (value && checkPrefsValue(*value) != PrefsRefusal::None) return false;
    const std::string fileName = prefsFileName();
    const std::string tempName = fileName + kTempSuffix;
    // The configuration directory may not exist yet; the program's own directory always does.
    if (const auto slash = fileName.rfind('/'); slash != std::string::npos) UnLock(CreateDirTree(fileName.substr(0, slash).c_str()));
    FileHandle* file = Open(tempName.c_str(), MODE_NEWFILE);
    if (!file) return false;
    bool written = FPuts(file, "; RavelportGUI") != -1 && FPuts(file, "\n; Preferences file\n\n") != -1;
    if (written && prefs.mirrorPath) written = FPrintf(file, "RAVELPORTPATH=%s\n", prefs.mirrorPath->c_str()) != -1;
    if (written && prefs.server) written = FPrintf(file, "RAVELPORTSERVER=%s\n", prefs.server->c_str()) != -1;
    if (written && prefs.caFile) written = FPrintf(file, "RAVELPORTCAFILE=%s\n", prefs.caFile->c_str()) != -1;
    if (written && prefs.proxy) written = FPrintf(file, "RAVELPORTPROXY=%s\n", prefs.proxy->c_str()) != -1;
    if (written && prefs.rateLimit) written = FPrintf(file, "RAVELPORTLIMIT=%s\n", prefs.rateLimit->c_str()) != -1;
    if (written && prefs.mainWindow) {
        const WindowBox& box = *prefs.mainWindow;
        written = FPrintf(file, "RAVELPORTWINDOW=%d,%d,%d,%d\n", int(box.left), int(box.top), int(box.width), int(box.height)) != -1;
    }
    written = Close(file) && written;
    if (written && Rename(tempName.c_str(), fileName.c_str())) return true;
    DeleteFile(tempName.c_str());
    return false;
}

std::string normaliseDirPath(std::string_view path) {
    std::string normalised(path);
    if (normalised.empty() || (normalised.back() != ':' && normalised.back() != '/')) normalised += '/';
    return normalised;
}
