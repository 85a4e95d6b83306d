// The check that a text is an index: not empty, not a web page, a data line in it, its last line ended.
#include "repository/index_check.h"

#include <algorithm>
#include <string_view>

namespace {

// A web page shows itself within its first kilobyte.
constexpr std::size_t WEB_PAGE_SIGN_BYTES = 1024;

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool containsIgnoringCase(std::string_view text, std::string_view word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(),
                       [](char a, char b) { return lowerAscii(a) == lowerAscii(b); }) != text.end();
}

// A first visible character of '<' is enough; the word search catches pages that open with other
// text, but only when the whole word lies in the searched start.
bool isWebPage(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && text[first] == '<') return true;
    const std::string_view start = text.substr(0, WEB_PAGE_SIGN_BYTES);
    return containsIgnoringCase(start, "<!DOCTYPE") || containsIgnoringCase(start, "<html");
}

// path ' ' name ' ' digits ' ' { byte but ':' } ':' ...
bool isWellFormedDataLine(std::string_view line) {
    if (line.empty() || line[0] == ';') return false;
    const size_t pathEnd = line.find(' ');
    if (pathEnd == std::string_view::npos) return false;
    const size_t nameEnd = line.find(' ', pathEnd + 1);
    // An empty path passes with pathEnd 0, but two spaces in a row leave no name and fail.
    if (nameEnd == std::string_view::npos || nameEnd == pathEnd + 1) return false;
    size_t digit = nameEnd + 1;
    while (digit < line.size() && line[digit] >= '0' && line[digit] <= '9') ++digit;
    // In "util/arc lha.run 4821 68k:Packer" pathEnd is 8, nameEnd 16 and digit stops at 21, on a
    // space; "4821K" would fail here.
    if (digit == nameEnd + 1 || digit >= line.size() || line[digit] != ' ') return false;
    // Searching from the size onward keeps a ':' in the path or name from counting.
    return line.find(':', digit) != std::string_view::npos;
}

}  // namespace

// The empty test must come first because back() needs a byte, and a page cut short is still
// reported as WebPage, not CutOff.
IndexVerdict checkIndexText(const char* text, std::size_t length) {
    if (length == 0) return IndexVerdict::Empty;
    const std::string_view whole(text, length);
    if (isWebPage(whole)) return IndexVerdict::WebPage;
    if (!isLineEnd(whole.back())) return IndexVerdict::CutOff;
    for (std::string_view rest = whole; !rest.empty();) {
        const size_t end = std::min(rest.find_first_of("\r\n"), rest.size());
        if (isWellFormedDataLine(rest.substr(0, end))) return IndexVerdict::Index;
        // CR LF leaves an empty line between its two bytes, which isWellFormedDataLine refuses.
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return IndexVerdict::NoArchiveLine;
}
