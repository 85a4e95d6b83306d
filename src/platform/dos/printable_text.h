// Names shown as text: control characters and bytes that are no UTF-8 written as escapes, so no
// name can end a line early, forge one, or send a terminal a command.
#pragma once

#include <string>
#include <string_view>

enum class PrintableMode {
    Name,   // everything escaped, line ends and backslashes too, so the escaping reads back unambiguously
    Lines,  // lines whose names were escaped already: their '\n' and backslashes are left as they are
};

// text with each control character written as an escape: "\n", "\r", "\t", "\\" for a backslash,
// "\x1b" for the other control bytes and DEL, "\u0085" for a C1 code point and "\u2028", "\u2029"
// for the line and paragraph separators; each byte that is no part of valid UTF-8 as "\xff".
// Ordinary text, "Blöcke.lha" among it, stays as it is.
std::string printableText(std::string_view text, PrintableMode mode = PrintableMode::Name);
