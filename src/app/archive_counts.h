// The archives of a tree counted by status; readme files are no archives.
#pragma once

#include "repository/repo_tree.h"

struct ArchiveCounts {
    LONG equal = 0;
    LONG obsolete = 0;
    LONG fresh = 0;  // New
    LONG changed = 0;

    void add(EntryStatus status);
};

// A file whose name ends in ".readme" (case-sensitive): it is never listed nor counted.
bool isReadmeEntry(const RepoEntry& entry);
// An archive the counts take: a file that is no readme and no Obsolete second path, through a
// directory link, to a file counted where it lies (Delete Obsolete leaves those alone).
bool isCountedArchive(const RepoEntry& entry);
// Every archive of the level and the levels below it.
ArchiveCounts countArchives(const RepoDir& level);
