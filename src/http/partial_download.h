// A download kept for resuming: the partial file's info (the request, the server's validator, the
// whole length) in the info file beside it, and the removal of partial files nobody will resume.
#pragma once

#include <optional>
#include <string>

#include "platform/dos/dos.h"

struct RepoDir;

struct PartialInfo {
    std::string request;    // the request target the bytes answer, "/share/..."
    std::string validator;  // the If-Range value: a strong ETag as sent, or a Last-Modified date
    QUAD length = 0;        // the whole file's bytes
};

// The info of an info file; none when it is missing, malformed or beyond its limits.
std::optional<PartialInfo> readPartialInfo(const std::string& path);
// Writes the info file durably; false when it could not be written whole.
bool writePartialInfo(const std::string& path, const PartialInfo& info);
// Deletes each partial file (and info file) of the mirror directory directoryPath (below mirrorPath,
// as deleteInsideMirror takes it) whose target is no File entry of level but an Obsolete one.
void deleteStalePartials(const std::string& mirrorPath, const std::string& directoryPath, const RepoDir& level);
