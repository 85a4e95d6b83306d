// Reading the entry list for session scripts.
#include "session_rows.h"

#include <algorithm>
#include <cstdio>

// Colours outside the table come back as six hex digits, so a mismatch message still shows which
// value was drawn.
std::string penName(LONG rgb) {
    switch (rgb) {
    case -1:
        return "-";
    case 0x007700:
        return "equal";
    case 0x0000AA:
        return "changed";
    case 0xAA0000:
        return "new";
    case 0x444444:
        return "obsolete";
    default: {
        char buffer[16];
        // The mask keeps the low 24 bits, so a negative value other than -1 still prints six
        // digits: -2 gives 0xFFFFFE.
        std::snprintf(buffer, sizeof buffer, "0x%06X", static_cast<unsigned>(rgb) & 0xffffffu);
        return buffer;
    }
    }
}

std::string rowLine(int depth, std::string_view pen, std::string_view text) {
    std::string line = std::to_string(depth);
    line += ' ';
    line += pen;
    line += ' ';
    line += text;
    return line;
}

// Cuts at the first " (", so "docs (3)" gives "docs"; text without it is returned whole. The
// result is a view into the argument and must not outlive it.
std::string_view rowName(std::string_view text) {
    const auto cut = text.find(" (");
    return cut == std::string_view::npos ? text : text.substr(0, cut);
}

// Relies on rows being in tree order, children right after their parent and one deeper. For "a/b"
// over a(1), x(2), b(2), it finds a at 0, then searches from 1 at depth 2 and returns 2.
std::optional<size_t> findRowByPath(const std::vector<TkRow>& rows, std::string_view path) {
    std::optional<size_t> found;
    size_t from = 0;
    int depth = 1;
    size_t pos = 0;
    while (pos <= path.size()) {
        auto slash = path.find('/', pos);
        if (slash == std::string_view::npos)
            slash = path.size();
        const auto component = path.substr(pos, slash - pos);
        pos = slash + 1;
        // Leading, doubled and trailing slashes add no level; a path with no names at all returns
        // nullopt.
        if (component.empty())
            continue;
        found.reset();
        // A row shallower than the wanted depth ends the parent's subtree, so a same-named row
        // under a later parent is not matched.
        for (size_t i = from; i < rows.size() && rows[i].depth >= depth; ++i) {
            if (rows[i].depth == depth && rowName(rows[i].text) == component) {
                found = i;
                break;
            }
        }
        if (!found)
            return std::nullopt;
        from = *found + 1;
        ++depth;
    }
    return found;
}

// Returns an empty string on a match, otherwise only the first difference. actualPens is indexed
// alongside actual and needs an entry for each of its rows.
std::string compareRows(const std::vector<ExpectedRow>& expected, const std::vector<TkRow>& actual,
                        const std::vector<std::string>& actualPens) {
    const size_t common = std::min(expected.size(), actual.size());
    for (size_t i = 0; i < common; ++i) {
        const auto want = rowLine(expected[i].depth, expected[i].pen, expected[i].text);
        const auto got = rowLine(actual[i].depth, actualPens[i], actual[i].text);
        if (want != got)
            return "row " + std::to_string(i + 1) + " is '" + got + "', expected '" + want + "'";
    }
    if (actual.size() > expected.size())
        return std::to_string(actual.size()) + " rows, expected " + std::to_string(expected.size()) +
               "; the first extra row is '" + rowLine(actual[common].depth, actualPens[common], actual[common].text) + "'";
    if (expected.size() > actual.size())
        return std::to_string(actual.size()) + " rows, expected " + std::to_string(expected.size()) +
               "; the first missing row is '" +
               rowLine(expected[common].depth, expected[common].pen, expected[common].text) + "'";
    return "";
}
