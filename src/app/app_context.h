// The one application record: the tree, the windows, the preferences and the transfer state.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/reporter.h"
#include "app/transfer_progress.h"
#include "http/transfer_context.h"
#include "platform/dos/dos.h"
#include "platform/dos/owned_lock.h"
#include "prefs/prefs.h"
#include "repository/repo_tree.h"
#include "ui/gui_context.h"

struct BatchRun;

// A file handed to the opener, which has not ended yet.
struct PendingOpen {
    std::string line;  // the command line, as its end names it
    std::string path;  // the file's path in the mirror
};

// The transfer jobs see the record as the TransferContext it begins with.
struct AppContext : TransferContext {
    std::string indexText;             // the index as last read or fetched by the refresh
    FileLock* savedDir = nullptr;      // the current directory before "sys:" was made current
    bool sysDirCurrent = false;        // creation made "sys:" the current directory
    FileHandle* indexFile = nullptr;   // the index file while the refresh has it open
    std::unique_ptr<GuiContext> gui;   // none when the program runs without windows
    bool ok = false;
    std::unique_ptr<RepoDir> tree;     // root level of the repository tree
    bool treeCompared = false;         // the tree was merged with a completely parsed index fetched now
    bool treeComparedWithSaved = false; // it was merged with the index an earlier refresh saved, the
                                       // server's being out of reach: nothing is Obsolete enough to delete
    struct DateStamp savedIndexDate;   // when that saved index was fetched
    std::string notComparedReason;     // why the last refresh could not compare, or fetch the index, in the person's words
    Reporter* reporter = nullptr;      // where the refresh and the commands report: the window's or the sync's
    ActionProgress action;             // the running action's bytes, for the progress of its transfers
    std::vector<PendingOpen> openers;  // files handed to the opener whose end is still to come
    BatchRun* batchRun = nullptr;      // the batch under way, whose files are reported as they reach their names
    OwnedLock mirrorLock;              // the mirror's exclusive lock while something changes the mirror
};

// Builds the record with both windows, the main window open where box says (centred without
// one); the window reports.
void createAppContext(AppContext& app, const std::optional<WindowBox>& mainWindowBox = std::nullopt);
// Builds the record in the same order without any window; reporter (not owned) receives the reports.
void createWindowlessAppContext(AppContext& app, Reporter& reporter);
void destroyAppContext(AppContext& app);
