// The mirror refresh: scan the mirror, download the index, merge it and show the tree again.
#include "app/refresh_mirror.h"

#include <optional>
#include <string>
#include <utility>

#include "app/app_context.h"
#include "app/mirror_hold.h"
#include "http/download_jobs.h"
#include "http/http_connection.h"
#include "http/transfer_report.h"
#include "repository/repo_tree.h"
#include "repository/saved_index.h"

namespace {

// Closes the index file however the reading ends, so the refresh never leaves it open.
void closeIndexFile(AppContext& app) {
    Close(app.indexFile);
    app.indexFile = nullptr;
}

// Reads the whole saved index file into indexText; false when it cannot be read whole.
bool readSavedIndex(AppContext& app, const std::string& indexName) {
    app.indexFile = Open(indexName.c_str(), MODE_OLDFILE);
    if (!app.indexFile) return false;
    const QUAD size = openFileSize(app.indexFile);
    if (size <= 0 || size > static_cast<QUAD>(MAX_INDEX_TEXT_BYTES)) {
        closeIndexFile(app);
        return false;
    }
    app.indexText.assign(static_cast<size_t>(size), '\0');
    const LONG got = Read(app.indexFile, app.indexText.data(), static_cast<LONG>(size));
    closeIndexFile(app);
    return got == size;
}

// The tree stays as the scan left it, shown without status colours, and the counts line says why.
LONG notCompared(AppContext& app, const std::string& reason) {
    app.comparing = false;
    app.notComparedReason = reason;
    app.reporter->treeChanged();
    Outcome outcome;
    outcome.kind = OutcomeKind::NotCompared;
    outcome.reason = reason;
    app.reporter->showOutcome(outcome);
    return 0;
}

// The scan and the merge ask the reporter now and then, so the window serves its input meanwhile.
KeepGoing keepGoingOf(AppContext& app) {
    return [&app] { return app.reporter->keepGoing(); };
}

// Stopped before the tree was read whole: nothing of it stays, so the next refresh starts afresh.
LONG scanStopped(AppContext& app) {
    app.reporter->releasingEntries();
    clearDir(*app.tree);
    return notCompared(app, indexProblemText(IndexProblem::ScanStopped));
}

enum class Merge { Done, Failed, Stopped };

// Merges indexText into the tree. Failed, with the tree scanned afresh, when no well-formed line was
// in it, since comparing by that would make every local file Obsolete; Stopped, with the tree
// scanned afresh (or, stopped again, emptied), when the person stopped the merge. The descriptions
// stay in indexText, which changes only after the next scan has cleared the tree.
Merge mergeIndexText(AppContext& app, const std::string& mirrorPath) {
    std::size_t mergedLines = 0;
    const bool whole = parseIndex(app.indexText.data(), app.indexText.size(), *app.tree, &mergedLines, keepGoingOf(app),
                                  DescriptionText::ViewedInIndex);
    if (whole && mergedLines > 0) return Merge::Done;
    app.reporter->releasingEntries();
    if (!scanMirror(*app.tree, mirrorPath.c_str(), keepGoingOf(app))) clearDir(*app.tree);
    return whole ? Merge::Failed : Merge::Stopped;
}

// Why the tree is not compared after a merge that did not end.
std::string mergeProblemText(Merge merge) {
    return indexProblemText(merge == Merge::Stopped ? IndexProblem::MergeStopped : IndexProblem::Unreadable);
}

// The index could not be fetched now: the mirror is compared with the one saved by an earlier
// refresh, when that reads as an index, and the status line says how old it is and why.
LONG compareWithSaved(AppContext& app, const std::string& mirrorPath, const std::optional<SavedIndex>& saved,
                      const std::string& notComparedReason, const std::string& reason) {
    if (!saved || !readSavedIndex(app, mirrorPath + savedIndexName)) return notCompared(app, notComparedReason);
    if (const Merge merge = mergeIndexText(app, mirrorPath); merge != Merge::Done)
        return notCompared(app, merge == Merge::Stopped ? mergeProblemText(merge) : notComparedReason);
    app.comparing = false;
    app.treeComparedWithSaved = true;
    app.savedIndexDate = saved->date;
    app.notComparedReason = reason;
    app.reporter->treeChanged();
    Outcome outcome;
    outcome.kind = OutcomeKind::ComparedWithSaved;
    outcome.reason = reason;
    outcome.indexDate = saved->date;
    outcome.counts = countArchives(*app.tree);
    PutStr((outcomeText(outcome) + "\n").c_str());
    app.reporter->showOutcome(outcome);
    return 0;
}

}  // namespace

LONG refreshMirror(AppContext& app, bool saveFetchedIndex) {
    Reporter& reporter = *app.reporter;
    reporter.showStatus("Reading directory...");
    app.treeCompared = false;
    app.treeComparedWithSaved = false;
    // The scan releases every entry, so nothing may keep pointing at one.
    reporter.releasingEntries();
    // An empty path would name the current directory, which is the whole system volume.
    if (!app.prefs->mirrorPath) {
        clearDir(*app.tree);
        return notCompared(app, indexProblemText(IndexProblem::NoMirrorPath));
    }
    const std::string& mirrorPath = *app.prefs->mirrorPath;
    // The index is written into the mirror; the list still shows what the disk holds.
    const MirrorHold hold(app);
    if (!scanMirror(*app.tree, mirrorPath.c_str(), keepGoingOf(app))) return scanStopped(app);
    if (hold.inUse()) return notCompared(app, mirrorInUseText(mirrorPath));
    // The local files show, not yet coloured, while the index is fetched and merged.
    app.comparing = true;
    reporter.treeChanged();

    reporter.showStatus("Downloading index...");
    app.action = ActionProgress{};
    const std::optional<SavedIndex> saved = findSavedIndex(mirrorPath);
    IndexTransfer index;
    if (saved) {
        index.ifNoneMatch = saved->etag;
        index.ifModifiedSince = saved->lastModified;
    }
    const LONG downloaded = downloadIndex(app, reportTransferProgress, index);
    if (downloaded == -1) {
        const std::string stopped = indexProblemText(IndexProblem::Stopped);
        return compareWithSaved(app, mirrorPath, saved, stopped, stopped);
    }
    if (downloaded != 1)
        return compareWithSaved(app, mirrorPath, saved, transferFailureText(app.lastTransfer),
                                indexNotFetchedText(app.lastTransfer));

    std::string notSavedReason;  // why the index fetched now could not be saved, when it could not
    if (index.notModified) {
        // The server says the saved index is its own still: it counts as fetched now.
        if (!readSavedIndex(app, mirrorPath + savedIndexName))
            return notCompared(app, indexProblemText(IndexProblem::Unreadable));
    } else {
        // A dry run leaves the mirror as it found it; the index is compared from memory alone. One
        // that cannot be saved is compared all the same, and the outcome says why it was not saved.
        if (saveFetchedIndex && keepFetchedIndex(app, index) != 1)
            notSavedReason = transferFailureText(app.lastTransfer);
        app.indexText = std::move(index.text);
    }
    if (const Merge merge = mergeIndexText(app, mirrorPath); merge != Merge::Done)
        return notCompared(app, mergeProblemText(merge));
    app.treeCompared = true;
    app.comparing = false;

    reporter.treeChanged();
    Outcome outcome;
    outcome.kind = OutcomeKind::Compared;
    outcome.counts = countArchives(*app.tree);
    outcome.reason = std::move(notSavedReason);
    reporter.showOutcome(outcome);
    return 1;
}
