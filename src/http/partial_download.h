// A download kept for resuming: the partial file's info (the request, the server's validator, the
// whole length) in the info file beside it, and the removal of partial files nobody will resume.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

struct RepoDir;

struct PartialInfo {
    std::string request;    // the request target the bytes answer, "/share/..."
    std::string validator;  // the If-Range value: a strong ETag as sent, or a Last-Modified date
    QUAD length = 0;        // the whole file's bytes
};

// The info of the info file of targetName in directory; none when it is missing (IoErr
// ERROR_OBJECT_NOT_FOUND), a link, malformed or beyond its limits.
std::optional<PartialInfo> readPartialInfo(FileLock* directory, std::string_view targetName);
// Writes the info file of targetName in directory durably, as a new file renamed over the old one
// once it is whole; false when it could not be written whole.
bool writePartialInfo(FileLock* directory, std::string_view targetName, const PartialInfo& info);
// A partial file (or info file) that no download will resume: its target is no File entry of
// its level, or an Obsolete or an Equal one.
struct StalePartial {
    std::string name;
    bool isDownload = false;  // the partial file itself, an unfinished download, not its info
    QUAD bytes = 0;           // of a partial file that is a plain file
};

// Unfinished downloads counted, with their bytes.
struct UnfinishedDownloads {
    LONG count = 0;
    QUAD bytes = 0;

    void add(const StalePartial& partial) {
        if (!partial.isDownload) return;
        ++count;
        bytes += partial.bytes;
    }
};

// The stale partial files of the mirror directory directoryPath (below mirrorPath, as
// deleteInsideMirror takes it), whose entries are level's.
std::vector<StalePartial> findStalePartials(const std::string& mirrorPath, const std::string& directoryPath,
                                            const RepoDir& level);
// Deletes them through the mirror guard; the unfinished downloads it deleted.
UnfinishedDownloads deleteStalePartials(const std::string& mirrorPath, const std::string& directoryPath,
                                        const RepoDir& level);
