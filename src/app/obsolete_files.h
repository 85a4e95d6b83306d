// What Delete Obsolete would delete, and the question asked before it does.
#pragma once

#include <string>

#include "http/partial_download.h"
#include "platform/dos/dos.h"

struct RepoDir;
struct RepoEntry;

struct ObsoleteFiles {
    LONG files = 0;
    QUAD bytes = 0;
    UnfinishedDownloads unfinished;  // stale partial files, deleted with them
};

// True for a file Delete Obsolete deletes: Obsolete, and not seen below a directory link inside the mirror,
// where it is another path to a file that lies elsewhere in the mirror.
bool isObsoleteToDelete(const RepoEntry& entry);
// Every Obsolete file of the level and the levels below it that Delete Obsolete deletes, and the stale partial
// files of their directories in the mirror at mirrorPath.
ObsoleteFiles countObsoleteFiles(const RepoDir& level, const std::string& mirrorPath);
// True when Delete Obsolete has anything to delete.
bool anythingToDelete(const ObsoleteFiles& obsolete);
// The question's sentence, then the count, the size and the directory.
std::string deleteObsoleteQuestion(const ObsoleteFiles& obsolete, const std::string& mirrorPath);
