// The command-line sync: the refresh, then the downloads and deletions its options ask for, without windows.
#pragma once

#include "app/command_line.h"

// The sync's exit statuses.
constexpr int SYNC_ALL_DONE = 0;
constexpr int SYNC_SOME_FAILED = 1;  // a transfer or a deletion failed, or a break stopped the sync
constexpr int SYNC_NOT_COMPARED = 2; // no mirror to compare, no index to compare it with, or another
                                     // program is changing the mirror

// Refreshes the mirror, downloads every Changed file (and every New one with downloadNew), then
// deletes the Obsolete files with deleteObsolete; with dryRun it only prints what it would do.
// Needs no display; returns the exit status.
int runSync(const SyncOptions& options);
