// The names of partial files: a download's bytes while they arrive, and what resuming it needs, kept beside the target.
#pragma once

#include <string>
#include <string_view>

// The longest name a directory entry can hold, in bytes.
constexpr std::size_t maxFileNameBytes = 255;

// The name of the file that collects the download of targetName: "." + targetName +
// ".ravelport-part", or, when that would not fit in maxFileNameBytes, the first bytes of
// targetName with a hash of all of it in their place. Every target name gets its own name.
std::string partialFileName(std::string_view targetName);
// The name of the file beside it that says what the partial bytes are (".ravelport-info").
std::string partialInfoName(std::string_view targetName);
// The name the info file is written under until it is whole and renamed to its own (".ravelport-temp").
std::string partialTempName(std::string_view targetName);
// True for a name made by partialFileName, partialInfoName or partialTempName; such files are never entries.
bool isPartialFileName(std::string_view name);
// True for a name made by partialFileName: the bytes of a download.
bool isPartialDownloadName(std::string_view name);
// True when name is the partial file, the info file or its temporary file of targetName.
bool isPartialFileOf(std::string_view name, std::string_view targetName);
