// The mirror refresh: scan the mirror, download the index, merge it and rebuild the list.
#include "app/refresh_mirror.h"

#include <string>

#include "app/app_context.h"
#include "http/download_jobs.h"
#include "repository/repo_tree.h"
#include "ui/entry_list.h"
#include "ui/window_events.h"

namespace {

// An index this large is no repository's: it is treated as memory running out.
constexpr LONG MAX_INDEX_BYTES = 256 * 1024 * 1024;

// Closes the index file however the reading ends, so the refresh never leaves it open.
void closeIndexFile(AppContext& app) {
    Close(app.indexFile);
    app.indexFile = nullptr;
}

// Reads the whole index file into indexText; false when it is missing, empty or short.
bool readIndexText(AppContext& app, const std::string& indexName, LONG& size) {
    app.indexFile = Open(indexName.c_str(), MODE_OLDFILE);
    if (!app.indexFile)
        return false;
    size = openFileSize(app.indexFile);
    if (size <= 0 || size > MAX_INDEX_BYTES) {
        closeIndexFile(app);
        return false;
    }
    app.indexText.assign(static_cast<size_t>(size), '\0');
    const LONG got = Read(app.indexFile, app.indexText.data(), size);
    closeIndexFile(app);
    return got == size;
}

}  // namespace

LONG refreshMirror(AppContext& app) {
    GuiContext& gui = *app.gui;
    setStatusText(gui, "Reading directory...");
    // The scan releases every entry, so neither list may keep a row that refers to one.
    app.treeCompared = false;
    clearEntryRows(gui);
    // An empty path would name the current directory, which is the whole system volume.
    if (!app.prefs->mirrorPath) {
        clearDir(*app.tree);
        return 0;
    }
    const std::string& mirrorPath = *app.prefs->mirrorPath;
    scanMirror(*app.tree, mirrorPath.c_str());

    setStatusText(gui, "Downloading index...");
    if (downloadIndex(app, showProgress) != 1)
        return 0;

    LONG size = 0;
    if (!readIndexText(app, mirrorPath + "FULLINDEX.readme", size))
        return 0;
    if (!parseIndex(app.indexText.data(), static_cast<size_t>(size), *app.tree))
        return 0;
    app.treeCompared = true;

    rebuildEntryList(gui, *app.tree);
    return 1;
}
