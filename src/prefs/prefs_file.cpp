// The preferences file: reading it line by line, and writing the settings into it, every other line kept.
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "platform/dos/dos.h"
#include "prefs/prefs.h"
#include "prefs/whole_file.h"

namespace {

constexpr char kSyntaxError[] = "Syntax error in prefs file\n";
// What writePrefs starts a file with.
constexpr char kFreshFile[] = "; RavelportGUI\n; Preferences file\n\n";
// The writer keeps every line of the file; one this long is no preferences file.
constexpr std::size_t kMaximumPrefsFileBytes = 1 << 20;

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

// A mirror path is kept unless it is the root or the home directory, where a delete would reach everything.
bool isSafeMirror(const std::string& path) {
    const PrefsRefusal refusal = checkMirrorPath(path);
    return refusal != PrefsRefusal::RootDirectory && refusal != PrefsRefusal::HomeDirectory;
}

// settingTooLong: the line holds a key and runs on beyond the piece in line. Why the line cannot
// be taken, or none when it can.
std::optional<std::string> applyPrefsLine(Prefs& prefs, std::string_view line, bool settingTooLong, std::string& key,
                                          std::string& value) {
    const bool fits = parsePrefsLine(line, key, value);
    if (fits && equalsIgnoringCase(key, "comment")) return std::nullopt;
    if (fits && key.empty() && !settingTooLong) return std::nullopt;
    if (settingTooLong) return "the line is longer than " + std::to_string(kPrefsLineBufferSize - 1) + " characters";
    if (!fits)
        return "the name is longer than " + std::to_string(kPrefsKeyBufferSize - 1) + " or the value than " +
               std::to_string(kPrefsValueBufferSize - 1) + " characters";
    if (equalsIgnoringCase(key, "ravelportpath")) {
        // An empty value would make the mirror the host's root directory; it names no path.
        if (value.empty()) return std::nullopt;
        prefs.mirrorPath = normaliseDirPath(value);
        if (!isSafeMirror(*prefs.mirrorPath)) prefs.mirrorPath.reset();
    } else if (equalsIgnoringCase(key, "ravelportserver")) {
        if (!value.empty()) prefs.server = value;
    } else if (equalsIgnoringCase(key, "ravelportcafile")) {
        if (!value.empty()) prefs.caFile = withHomeExpanded(value);
    } else if (equalsIgnoringCase(key, "ravelportproxy")) {
        if (!value.empty()) prefs.proxy = value;
    } else if (equalsIgnoringCase(key, "ravelportlimit")) {
        if (!value.empty()) prefs.rateLimit = value;
    } else if (equalsIgnoringCase(key, "ravelportconnections")) {
        if (!value.empty()) prefs.connections = value;
    } else if (equalsIgnoringCase(key, "ravelportwindow")) {
        prefs.mainWindow = parseWindowBox(value);
    } else {
        return "unknown setting \"" + key + "\"";
    }
    return std::nullopt;
}

// The file's name as the person finds it on the host, where "PROGDIR:" means nothing.
std::string prefsFileHostName() {
    std::string name = prefsFileName();
    const std::size_t end = name.find_last_of("/:");
    if (end == std::string::npos) return name;
    FileLock* lock = Lock(name.substr(0, end + 1).c_str(), ACCESS_READ);
    if (!lock) return name;
    std::array<char, 4096> hostName{};
    if (NameFromLock(lock, hostName.data(), static_cast<LONG>(hostName.size()))) {
        std::string path = hostName.data();
        if (path.empty() || path.back() != '/') path += '/';
        name = path + name.substr(end + 1);
    }
    UnLock(lock);
    return name;
}

// What the reader takes of a line as a setting: where its key and its value lie; none for a
// comment, a line without '=' after its first character, and a line longer than the reader's.
struct SettingSpan {
    std::string_view key;
    std::size_t valueStart = 0;
    std::size_t valueEnd = 0;
};

std::optional<SettingSpan> settingIn(std::string_view line) {
    const std::size_t textEnd = std::min(line.find_first_of(std::string_view("\n\r\0", 3)), line.size());
    if (line.substr(0, line.find('\n')).size() > kPrefsLineBufferSize - 1) return std::nullopt;
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t at = 0;
    while (at < textEnd && isBlank(line[at])) ++at;
    if (at == textEnd || line[at] == ';') return std::nullopt;
    const std::size_t keyStart = at;
    const std::size_t equals = line.find('=', keyStart + 1);
    if (equals == std::string_view::npos || equals >= textEnd) return std::nullopt;
    std::size_t keyEnd = equals;
    while (isBlank(line[keyEnd - 1])) --keyEnd;
    std::size_t valueStart = equals + 1;
    while (valueStart < textEnd && isBlank(line[valueStart])) ++valueStart;
    std::size_t valueEnd = textEnd;
    while (valueEnd > valueStart && isBlank(line[valueEnd - 1])) --valueEnd;
    return SettingSpan{line.substr(keyStart, keyEnd - keyStart), valueStart, valueEnd};
}

// A key the writer owns, and its value (none: the file names no such setting).
struct OwnedSetting {
    const char* key;
    const std::optional<std::string>& value;
};

// text with the setting's value in each line that sets its key, or in a line of its own at the
// end; without a value, without the lines that set its key. Every other line stays as it is.
std::string withSetting(std::string_view text, const OwnedSetting& setting) {
    const std::string freshLine = setting.value ? std::string(setting.key) + "=" + *setting.value + "\n" : std::string();
    std::string result;
    bool placed = false;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        const std::string_view line = text.substr(start, end - start);
        start = end;
        const std::optional<SettingSpan> span = settingIn(line);
        if (!span || !equalsIgnoringCase(span->key, setting.key)) {
            result += line;
            continue;
        }
        if (!setting.value) continue;
        std::string replaced = std::string(line.substr(0, span->valueStart)) + *setting.value + std::string(line.substr(span->valueEnd));
        // Blanks around a long value could make the line too long for the reader.
        result += settingIn(replaced) ? replaced : freshLine;
        placed = true;
    }
    if (setting.value && !placed) {
        if (!result.empty() && result.back() != '\n') result += '\n';
        result += freshLine;
    }
    return result;
}

}  // namespace

void readPrefs(Prefs& prefs, std::vector<PrefsProblem>* problems) {
    prefs.mirrorPath.reset();
    prefs.server.reset();
    prefs.mainWindow.reset();
    prefs.caFile.reset();
    prefs.proxy.reset();
    prefs.rateLimit.reset();
    prefs.connections.reset();
    FileHandle* file = Open(prefsFileName().c_str(), MODE_OLDFILE);
    if (!file) return;
    LineBuffer line, scratch;
    std::string key, value;
    key.reserve(kPrefsKeyBufferSize);
    value.reserve(kPrefsValueBufferSize);
    std::string_view piece;
    for (LONG number = 1; readPiece(file, line, piece); ++number) {
        LineText text;
        followLineText(text, piece);
        const bool fillsBuffer = piece.size() == kPrefsLineBufferSize - 1 && !endsLine(piece);
        const bool runsOn = fillsBuffer && skipRestOfLine(file, scratch, text);
        std::optional<std::string> problem = applyPrefsLine(prefs, piece, runsOn && text.holdsKey, key, value);
        if (!problem) continue;
        PutStr(kSyntaxError);
        if (problems) problems->push_back(PrefsProblem{number, std::move(*problem)});
    }
    Close(file);
}

bool writePrefs(const Prefs& prefs) {
    for (const auto& value : {prefs.mirrorPath, prefs.server, prefs.caFile, prefs.proxy, prefs.rateLimit, prefs.connections})
        if (value && checkPrefsValue(*value) != PrefsRefusal::None) return false;
    const std::string fileName = prefsFileName();
    std::string text;
    switch (readWholeFile(fileName, text, kMaximumPrefsFileBytes)) {
    case WholeFileRead::Read: break;
    case WholeFileRead::Missing: text = kFreshFile; break;
    // The person's lines are not lost to a file that cannot be read whole.
    case WholeFileRead::Failed: return false;
    }
    const OwnedSetting settings[] = {
        {"RAVELPORTPATH", prefs.mirrorPath},
        {"RAVELPORTSERVER", prefs.server},
        {"RAVELPORTCAFILE", prefs.caFile},
        {"RAVELPORTPROXY", prefs.proxy},
        {"RAVELPORTLIMIT", prefs.rateLimit},
        {"RAVELPORTCONNECTIONS", prefs.connections},
    };
    for (const OwnedSetting& setting : settings) text = withSetting(text, setting);
    return replaceWholeFile(fileName, text);
}

std::string prefsWriteFailureText(LONG ioError) {
    std::array<char, 200> reason{};
    Fault(ioError, nullptr, reason.data(), static_cast<LONG>(reason.size()));
    return "Could not write the preferences file " + prefsFileHostName() + ": " + reason.data();
}

std::string prefsProblemText(const PrefsProblem& problem) {
    return prefsFileHostName() + ", line " + std::to_string(problem.line) + ": " + problem.what;
}

std::string normaliseDirPath(std::string_view path) {
    std::string normalised(path);
    if (normalised.empty() || (normalised.back() != ':' && normalised.back() != '/')) normalised += '/';
    return normalised;
}
