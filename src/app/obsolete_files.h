// What Delete Obsolete would delete, the share of the mirror that is, and the questions asked before it does.
#pragma once

#include <string>

#include "http/partial_download.h"
#include "platform/dos/dos.h"

struct RepoDir;
struct RepoEntry;

struct ObsoleteFiles {
    LONG files = 0;    // archives, counted as the status line counts its Obsolete ones
    QUAD bytes = 0;    // of the archives and of the readmes
    UnfinishedDownloads unfinished;  // stale partial files, deleted with them
    LONG readmes = 0;  // Obsolete readmes, deleted with the archives
    LONG mirrorArchives = 0;  // every archive the mirror holds on disk, these among them
};

// True for a file Delete Obsolete deletes: Obsolete, and not seen below a directory link inside the mirror,
// where it is another path to a file that lies elsewhere in the mirror.
bool isObsoleteToDelete(const RepoEntry& entry);
// Every Obsolete file of the level and the levels below it that Delete Obsolete deletes, and the stale partial
// files of their directories in the mirror at mirrorPath.
ObsoleteFiles countObsoleteFiles(const RepoDir& level, const std::string& mirrorPath);
// True when Delete Obsolete has anything to delete.
bool anythingToDelete(const ObsoleteFiles& obsolete);
// The archives to delete as a whole percentage of those the mirror holds.
LONG shareOfMirror(const ObsoleteFiles& obsolete);
// True when the deletion would take more than half of the mirror's archives: a sign of an index
// that lists too little, not of a clean-up.
bool takesMostOfTheMirror(const ObsoleteFiles& obsolete);
// The question's sentence, then the count, the share of the mirror, the size and the directory;
// a warning after them when it is most of the mirror.
std::string deleteObsoleteQuestion(const ObsoleteFiles& obsolete, const std::string& mirrorPath);
// The question asked instead when no trash can take the files (reason: why, may be empty).
std::string deleteForGoodQuestion(const ObsoleteFiles& obsolete, const std::string& mirrorPath,
                                  const std::string& reason);
