// The program's own small text files, read whole and replaced whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class WholeFileRead {
    Read,
    Missing,
    Failed,  // there, but unreadable, no file, or longer than the reader takes
};

// Reads the file into text (emptied first), at most maximumBytes of it.
WholeFileRead readWholeFile(const std::string& name, std::string& text, std::size_t maximumBytes);
// Writes text to a fresh temporary file beside the file and renames it over the file, so a failed
// write leaves the previous file whole; creates the file's directory. False when it could not.
bool replaceWholeFile(const std::string& name, std::string_view text);
