// Whether a text is an index at all, before it takes the place of the saved one.
#pragma once

#include <cstddef>

enum class IndexVerdict {
    Index,          // ends in a line end and holds a well-formed data line
    Empty,          // no byte at all
    WebPage,        // an HTML page, whatever type the server gave it
    NoArchiveLine,  // no line reads path, name, size and ':'
    CutOff,         // the last line has no line end: the text stops inside it
    TooLarge,       // longer than any index (told by the transfer, which stops reading it)
};

// Judges the length bytes of text (not terminated). A well-formed data line is path ' ' name ' '
// digits ' ' ... ':' on one line, the path possibly empty; every index written ends its last line.
IndexVerdict checkIndexText(const char* text, std::size_t length);
