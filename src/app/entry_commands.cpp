// The commands behind the main window's buttons: Download, Readme, Open, Download Changed, Delete Obsolete.
#include "app/entry_commands.h"

#include <string>

#include "app/app_context.h"
#include "http/download_jobs.h"
#include "repository/repo_tree.h"
#include "ui/entry_list.h"
#include "ui/window_events.h"

namespace {

// The gauge needs some maximum when the index gives a file no size, and a readme's is never known.
constexpr QUAD UNKNOWN_SIZE_HINT = 1000;
constexpr LONG PAUSE_BEFORE_FETCH_TICKS = 20;

// The entry's directory path; empty for an entry of the root level.
std::string directoryPath(const RepoEntry& entry) {
    if (!entry.dir || !entry.dir->owner)
        return std::string();
    return entryPath(*entry.dir->owner);
}

// "dir/name", or the bare name for an entry of the root level.
std::string pathInMirror(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : dir + "/" + name;
}

std::string mirrorPathOf(const AppContext& app) { return app.prefs->mirrorPath.value_or(""); }

// AmigaDOS quoting: the path stays one argument whatever blanks, quotes or stars it holds.
std::string quotedArgument(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '*')
            quoted += '*';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

void runWbrun(const std::string& localPath) {
    const std::string command = "wbrun " + quotedArgument(localPath);
    SystemTags(command.c_str());
}

RepoEntry* selectedFile(AppContext& app) {
    RepoEntry* entry = selectedEntry(*app.gui);
    if (!entry || entry->kind == EntryKind::Directory)
        return nullptr;
    return entry;
}

void showDownloading(AppContext& app, const std::string& dir, const RepoEntry& entry) {
    const std::string text = "Downloading: " + pathInMirror(dir, entry.name);
    setStatusText(*app.gui, text.c_str());
}

QUAD fileSizeHint(const RepoEntry& entry) { return entry.size != 0 ? entry.size : UNKNOWN_SIZE_HINT; }

void deleteObsoleteIn(AppContext& app, RepoDir& level, bool& rowsCleared) {
    RepoEntry* next = nullptr;
    for (RepoEntry* entry = level.first; entry; entry = next) {
        next = entry->next;
        if (entry->kind == EntryKind::Directory) {
            if (entry->subDir)
                deleteObsoleteIn(app, *entry->subDir, rowsCleared);
            continue;
        }
        if (entry->status != EntryStatus::Obsolete)
            continue;
        const std::string dir = directoryPath(*entry);
        const std::string inMirror = pathInMirror(dir, entry->name);
        const std::string text = "Deleting: " + inMirror;
        setStatusText(*app.gui, text.c_str());
        const std::string localPath = mirrorPathOf(app) + inMirror;
        if (!DeleteFile(localPath.c_str()))
            continue;
        // The rows go before the first entry does; the main loop rebuilds the list afterwards.
        if (!rowsCleared) {
            clearEntryRows(*app.gui);
            rowsCleared = true;
        }
        removeEntry(entry);
    }
}

}  // namespace

BYTE downloadSelected(AppContext& app) {
    RepoEntry* entry = selectedFile(app);
    if (!entry)
        return 0;
    const std::string dir = directoryPath(*entry);
    showDownloading(app, dir, *entry);
    app.sizeHint = fileSizeHint(*entry);
    const LONG result = downloadFile(app, dir.c_str(), entry->name.c_str(), showProgress);
    if (result == 1) {
        entry->status = EntryStatus::Equal;
        refreshSelectedRow(*app.gui);
    } else if (result == -1) {
        entry->status = EntryStatus::Changed;
        refreshSelectedRow(*app.gui);
        return -1;
    }
    return 0;
}

BYTE downloadSelectedReadme(AppContext& app) {
    RepoEntry* entry = selectedFile(app);
    if (!entry)
        return 0;
    const std::string dir = directoryPath(*entry);
    const std::string readme = readmeName(entry->name);
    showDownloading(app, dir, *entry);
    app.sizeHint = UNKNOWN_SIZE_HINT;
    return downloadFile(app, dir.c_str(), readme.c_str(), showProgress) == -1 ? -1 : 0;
}

LONG downloadChanged(AppContext& app, RepoDir& level) {
    for (RepoEntry* entry = level.first; entry; entry = entry->next) {
        if (entry->kind == EntryKind::Directory) {
            if (entry->subDir && downloadChanged(app, *entry->subDir) == -1)
                return -1;
            continue;
        }
        if (entry->status != EntryStatus::Changed)
            continue;
        const std::string dir = directoryPath(*entry);
        showDownloading(app, dir, *entry);
        app.sizeHint = fileSizeHint(*entry);
        const LONG result = downloadFile(app, dir.c_str(), entry->name.c_str(), showProgress);
        if (result == 1)
            entry->status = EntryStatus::Equal;
        else if (result == -1)
            return -1;
    }
    return 1;
}

void deleteObsolete(AppContext& app, RepoDir& level) {
    // Entries never compared with a whole index are all Obsolete: deleting them would empty the mirror.
    if (!app.treeCompared)
        return;
    bool rowsCleared = false;
    deleteObsoleteIn(app, level, rowsCleared);
}

void openSelected(AppContext& app) {
    RepoEntry* entry = selectedFile(app);
    if (!entry)
        return;
    if (entry->status == EntryStatus::New || entry->status == EntryStatus::Changed) {
        Delay(PAUSE_BEFORE_FETCH_TICKS);
        downloadSelected(app);
        downloadSelectedReadme(app);
    }
    const std::string dir = directoryPath(*entry);
    runWbrun(mirrorPathOf(app) + pathInMirror(dir, entry->name));
}

void showSelectedReadme(AppContext& app) {
    RepoEntry* entry = selectedFile(app);
    if (!entry)
        return;
    if (entry->status == EntryStatus::New || entry->status == EntryStatus::Changed) {
        Delay(PAUSE_BEFORE_FETCH_TICKS);
        downloadSelectedReadme(app);
    }
    const std::string dir = directoryPath(*entry);
    runWbrun(mirrorPathOf(app) + pathInMirror(dir, readmeName(entry->name)));
}
