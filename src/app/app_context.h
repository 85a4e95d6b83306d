// The one application record: the tree, the windows, the preferences and the transfer state.
#pragma once

#include <memory>
#include <vector>

#include "http/transfer_report.h"
#include "platform/dos/dos.h"
#include "prefs/prefs.h"
#include "repository/repo_tree.h"
#include "ui/gui_context.h"

struct AppContext {
    std::vector<char> indexText;       // the index file as last read by the refresh
    FileLock* savedDir = nullptr;      // the current directory before "sys:" was made current
    bool sysDirCurrent = false;        // creation made "sys:" the current directory
    FileHandle* indexFile = nullptr;   // the index file while the refresh has it open
    std::unique_ptr<GuiContext> gui;
    std::unique_ptr<Prefs> prefs;
    bool ok = false;
    QUAD sizeHint = 0;                 // expected bytes of the transfer in progress
    std::unique_ptr<RepoDir> tree;     // root level of the repository tree
    bool treeCompared = false;         // the tree was merged with a completely parsed index
    TransferReport lastTransfer;       // what the last download job did
};

void createAppContext(AppContext& app);
void destroyAppContext(AppContext& app);
