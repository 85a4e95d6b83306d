// The one application record: the tree, the preferences and the transfer state, without any window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/reporter.h"
#include "app/transfer_progress.h"
#include "http/transfer_context.h"
#include "platform/dos/dos.h"
#include "platform/dos/owned_lock.h"
#include "prefs/prefs.h"
#include "repository/repo_tree.h"

struct BatchRun;

// A file handed to the opener, which has not ended yet.
struct PendingOpen {
    std::string line;  // the command line, as its end names it
    std::string path;  // the file's path in the mirror
};

// The transfer jobs see the record as the TransferContext it begins with.
struct AppContext : TransferContext {
    std::string indexText;             // the index as last read or fetched by the refresh; the tree's descriptions view it
    FileLock* savedDir = nullptr;      // the current directory before "sys:" was made current
    bool sysDirCurrent = false;        // creation made "sys:" the current directory
    FileHandle* indexFile = nullptr;   // the index file while the refresh has it open
    bool ok = false;
    std::unique_ptr<RepoDir> tree;     // root level of the repository tree
    bool treeCompared = false;         // the tree was merged with a completely parsed index fetched now
    bool treeComparedWithSaved = false; // it was merged with the index an earlier refresh saved, the
                                       // server's being out of reach: nothing is Obsolete enough to delete
    struct DateStamp savedIndexDate;   // when that saved index was fetched
    bool comparing = false;            // the refresh has read the mirror and compares it with the index now
    std::string notComparedReason;     // why the last refresh could not compare, or fetch the index, in the person's words
    Reporter* reporter = nullptr;      // where the refresh and the commands report: the window's or the sync's
    ActionProgress action;             // the running action's bytes, for the progress of its transfers
    std::vector<PendingOpen> openers;  // files handed to the opener whose end is still to come
    BatchRun* batchRun = nullptr;      // the batch under way, whose files are reported as they reach their names
    OwnedLock mirrorLock;              // the mirror's exclusive lock while something changes the mirror
};

// Builds the record in its fixed order (tree, "sys:" current, preferences); reporter (not owned)
// receives the reports, and whoever builds the record without one sets it before the first.
void createAppContext(AppContext& app, Reporter* reporter = nullptr);
void destroyAppContext(AppContext& app);
