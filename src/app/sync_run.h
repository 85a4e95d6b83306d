// The command-line sync: the refresh, then the downloads and deletions its options ask for, without windows.
#pragma once

#include "app/command_line.h"

// The sync's exit statuses.
constexpr int SYNC_ALL_DONE = 0;
constexpr int SYNC_SOME_FAILED = 1;  // a transfer or a deletion failed, or a break stopped the sync
constexpr int SYNC_NOT_COMPARED = 2; // no mirror to compare, no index to compare it with, another
                                     // program is changing the mirror, or deleteObsolete refused: it
                                     // would take too much of the mirror, or no trash can take the files

// Refreshes the mirror, downloads every Changed file (and every New one with downloadNew), then
// moves the Obsolete files to the trash with deleteObsolete (deletes them with noTrash); with
// dryRun it only prints what it would do. A deleteObsolete it refuses changes nothing at all.
// Needs no display; returns the exit status.
int runSync(const SyncOptions& options);
