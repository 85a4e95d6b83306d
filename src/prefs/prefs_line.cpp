// One line of the preferences file split into its key and value.
#include "prefs/prefs.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool endsText(char c) { return c == '\n' || c == '\r' || c == '\0'; }

}  // namespace

bool parsePrefsLine(std::string_view line, std::string& key, std::string& value) {
    key.clear();
    value.clear();
    std::size_t at = 0;
    const auto atEnd = [&] { return at >= line.size() || endsText(line[at]); };
    while (!atEnd() && isBlank(line[at])) ++at;
    if (!atEnd() && line[at] == ';') {
        key = "comment";
        return true;
    }

    // The first character belongs to the key even when it is '=', so a key is never empty.
    const std::size_t keyStart = at;
    std::size_t keyEnd = at;
    for (;;) {
        if (atEnd()) return true;
        if (!isBlank(line[at])) keyEnd = at + 1;
        ++at;
        if (at < line.size() && line[at] == '=') break;
    }
    ++at;
    while (!atEnd() && isBlank(line[at])) ++at;
    const std::size_t valueStart = at;
    std::size_t valueEnd = at;
    for (; !atEnd(); ++at)
        if (!isBlank(line[at])) valueEnd = at + 1;

    if (keyEnd - keyStart >= kPrefsKeyBufferSize || valueEnd - valueStart >= kPrefsValueBufferSize) return false;
    key.assign(line.substr(keyStart, keyEnd - keyStart));
    value.assign(line.substr(valueStart, valueEnd - valueStart));
    return true;
}
