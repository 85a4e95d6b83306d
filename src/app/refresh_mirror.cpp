// The mirror refresh: scan the mirror, download the index, merge it and show the tree again.
#include "app/refresh_mirror.h"

#include <string>

#include "app/app_context.h"
#include "app/mirror_hold.h"
#include "http/download_jobs.h"
#include "http/transfer_report.h"
#include "repository/repo_tree.h"

namespace {

// An index this large is no repository's: it is treated as memory running out.
constexpr QUAD MAX_INDEX_BYTES = 256 * 1024 * 1024;

// Closes the index file however the reading ends, so the refresh never leaves it open.
void closeIndexFile(AppContext& app) {
    Close(app.indexFile);
    app.indexFile = nullptr;
}

enum class IndexRead { Whole, Empty, Unreadable };

// Reads the whole index file into indexText.
IndexRead readIndexText(AppContext& app, const std::string& indexName, QUAD& size) {
    app.indexFile = Open(indexName.c_str(), MODE_OLDFILE);
    if (!app.indexFile) return IndexRead::Unreadable;
    size = openFileSize(app.indexFile);
    if (size <= 0 || size > MAX_INDEX_BYTES) {
        closeIndexFile(app);
        return size == 0 ? IndexRead::Empty : IndexRead::Unreadable;
    }
    app.indexText.assign(static_cast<size_t>(size), '\0');
    const LONG got = Read(app.indexFile, app.indexText.data(), static_cast<LONG>(size));
    closeIndexFile(app);
    return got == size ? IndexRead::Whole : IndexRead::Unreadable;
}

// The tree stays as the scan left it, shown without status colours, and the counts line says why.
LONG notCompared(AppContext& app, const std::string& reason) {
    app.notComparedReason = reason;
    app.reporter->treeChanged();
    Outcome outcome;
    outcome.kind = OutcomeKind::NotCompared;
    outcome.reason = reason;
    app.reporter->showOutcome(outcome);
    return 0;
}

// An index without a data line is told as a web page in its place is: the job had no reason to.
LONG noIndex(AppContext& app) {
    TransferReport report;
    report.code = TRANSFER_NOT_AN_INDEX;
    PutStr(transferConsoleLine(report.code));
    return notCompared(app, transferFailureText(report));
}

}  // namespace

LONG refreshMirror(AppContext& app) {
    Reporter& reporter = *app.reporter;
    reporter.showStatus("Reading directory...");
    app.treeCompared = false;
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
    scanMirror(*app.tree, mirrorPath.c_str());
    if (hold.inUse()) return notCompared(app, mirrorInUseText(mirrorPath));

    reporter.showStatus("Downloading index...");
    app.action = ActionProgress{};
    const LONG downloaded = downloadIndex(app, reportTransferProgress);
    if (downloaded == -1) return notCompared(app, indexProblemText(IndexProblem::Stopped));
    if (downloaded != 1) return notCompared(app, transferFailureText(app.lastTransfer));

    QUAD size = 0;
    switch (readIndexText(app, mirrorPath + "FULLINDEX.readme", size)) {
    case IndexRead::Whole: break;
    case IndexRead::Empty: return noIndex(app);
    case IndexRead::Unreadable: return notCompared(app, indexProblemText(IndexProblem::Unreadable));
    }
    std::size_t mergedLines = 0;
    if (!parseIndex(app.indexText.data(), static_cast<size_t>(size), *app.tree, &mergedLines))
        return notCompared(app, indexProblemText(IndexProblem::Unreadable));
    // Without one well-formed line the text is no index, and comparing by it would make every
    // local file Obsolete; what its lines added is no part of the mirror either.
    if (mergedLines == 0) {
        reporter.releasingEntries();
        scanMirror(*app.tree, mirrorPath.c_str());
        return noIndex(app);
    }
    app.treeCompared = true;

    reporter.treeChanged();
    Outcome outcome;
    outcome.kind = OutcomeKind::Compared;
    outcome.counts = countArchives(*app.tree);
    reporter.showOutcome(outcome);
    return 1;
}
