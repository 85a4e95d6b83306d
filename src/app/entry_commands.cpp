// The commands on entries: Download, Readme, Open, Download Changed, Download New and Changed, Delete Obsolete.
#include "app/entry_commands.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/app_context.h"
#include "app/archive_counts.h"
#include "app/mirror_hold.h"
#include "app/obsolete_files.h"
#include "http/download_batch.h"
#include "http/download_jobs.h"
#include "http/multiplexed_batch.h"
#include "http/partial_download.h"
#include "http/transfer_report.h"
#include "repository/mirror_guard.h"
#include "repository/repo_tree.h"

namespace {

// The gauge needs some maximum when the index gives a file no size, and a readme's is never known.
constexpr QUAD UNKNOWN_SIZE_HINT = 1000;
constexpr LONG PAUSE_BEFORE_FETCH_TICKS = 20;

// The entry's directory path; empty for an entry of the root level.
std::string directoryPath(const RepoEntry& entry) {
    if (!entry.dir || !entry.dir->owner) return std::string();
    return entryPath(*entry.dir->owner);
}

// "dir/name", or the bare name for an entry of the root level.
std::string pathInMirror(const std::string& dir, std::string_view name) {
    return dir.empty() ? std::string(name) : dir + "/" + std::string(name);
}

std::string mirrorPathOf(const AppContext& app) { return app.prefs->mirrorPath.value_or(""); }

std::string localPathOf(const AppContext& app, const std::string& dir, std::string_view name) {
    return mirrorPathOf(app) + pathInMirror(dir, name);
}

Reporter& reporterOf(AppContext& app) { return *app.reporter; }

void report(AppContext& app, OutcomeKind kind, const std::string& path, const std::string& reason = std::string()) {
    Outcome outcome;
    outcome.kind = kind;
    outcome.path = path;
    outcome.reason = reason;
    reporterOf(app).showOutcome(outcome);
}

// AmigaDOS quoting: the path stays one argument whatever blanks, quotes or stars it holds.
std::string quotedArgument(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '*') quoted += '*';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// The opener returns at once, so the window never waits for the program that shows the file.
void launch(AppContext& app, const std::string& dir, std::string_view name) {
    const std::string command = "wbrun " + quotedArgument(localPathOf(app, dir, name));
    const std::string path = pathInMirror(dir, name);
    if (SystemTags(command.c_str(), SYS_Asynch, true) != 0) {
        report(app, OutcomeKind::OpenFailed, path, openerNotStartedText());
        return;
    }
    app.openers.push_back(PendingOpen{command, path});
    report(app, OutcomeKind::Opened, path);
}

RepoEntry* fileEntry(RepoEntry* entry) { return entry && entry->kind == EntryKind::File ? entry : nullptr; }

QUAD fileSizeHint(const RepoEntry& entry) { return entry.size > 0 ? entry.size : UNKNOWN_SIZE_HINT; }

// The size the index gives the entry's file, which a download must have; -1 for a readme, which
// it gives none, and for a file it does not list.
QUAD indexSizeOf(const RepoEntry& entry) {
    if (isReadmeEntry(entry) || entry.status == EntryStatus::Obsolete || entry.size < 0) return -1;
    return entry.size;
}

// The size of the file at path on disk; false when no file is there.
bool sizeOnDisk(const std::string& path, QUAD& size) {
    FileLock* lock = Lock(path.c_str(), ACCESS_READ);
    if (!lock) return false;
    FileInfoBlock info;
    const bool isFile = Examine(lock, &info) && info.fib_DirEntryType < 0;
    UnLock(lock);
    size = info.fib_Size;
    return isFile;
}

// After a transfer of the entry, whatever its result, its status is what the disk holds (in a
// batch: what it holds once the batch has put the file in place): Equal only for a file of the
// index's size, Changed for one of another size, New for none. A readme
// has no size in the index, and an Obsolete file is in no index: a completed transfer makes
// either Equal; otherwise a readme on disk keeps its status and an Obsolete file stays.
// settleAs takes what the disk holds as known (a file just put at its name), settleFromDisk looks.
void settleAs(AppContext& app, RepoEntry& entry, bool present, QUAD size, LONG result) {
    const EntryStatus before = entry.status;
    if (before == EntryStatus::Obsolete || isReadmeEntry(entry)) {
        if (present && result == 1) {
            entry.status = EntryStatus::Equal;
            entry.size = size;
        } else if (!present && before != EntryStatus::Obsolete) {
            entry.status = EntryStatus::New;
        }
    } else if (!present) {
        entry.status = EntryStatus::New;
    } else {
        entry.status = size == entry.size ? EntryStatus::Equal : EntryStatus::Changed;
    }
    if (entry.status != before || result == 1) reporterOf(app).entryChanged(entry);
}

void settleFromDisk(AppContext& app, RepoEntry& entry, const std::string& dir, LONG result) {
    QUAD size = 0;
    const bool present = sizeOnDisk(localPathOf(app, dir, entry.name), size);
    settleAs(app, entry, present, size, result);
}

}  // namespace

// How one file's transfer ended.
struct Fetched {
    LONG result = 0;     // of downloadFile: 1 done, 0 failed, -1 stopped
    std::string reason;  // why it failed
    QUAD kept = 0;       // bytes kept to resume a stopped or broken transfer
    QUAD bytes = 0;      // bytes that arrived in this transfer (after a resume, not those kept before)
};

namespace {

// One file of the mirror fetched into dir, whose level of the tree is level (null when it has
// none), with the words of its failure. A level that the scan saw hold no partial file is not
// searched for one, and a download that may have left one there marks it.
// How a file's transfer in level ended with result, its report in lastTransfer.
Fetched fetchedOf(AppContext& app, RepoDir* level, LONG result) {
    Fetched fetched;
    fetched.result = result;
    if (fetched.result != 1 && level) level->mayHoldPartialFiles = true;
    if (fetched.result == 0) fetched.reason = transferFailureText(app.lastTransfer);
    fetched.kept = app.lastTransfer.keptToResume;
    fetched.bytes = app.lastTransfer.bytes;
    return fetched;
}

Fetched fetchInto(AppContext& app, RepoDir* level, const std::string& dir, std::string_view name, QUAD indexSize,
                  ProgressCallback progress = reportTransferProgress) {
    return fetchedOf(app, level,
                     downloadFile(app, dir.c_str(), std::string(name).c_str(), progress,
                                  !level || level->mayHoldPartialFiles, indexSize));
}

// One file of the tree into the mirror, the gauge over its own size unless a batch set it.
Fetched fetchFile(AppContext& app, RepoEntry& entry, const std::string& dir, QUAD sizeHint) {
    app.sizeHint = sizeHint;
    const Fetched fetched = fetchInto(app, entry.dir, dir, entry.name, indexSizeOf(entry));
    settleFromDisk(app, entry, dir, fetched.result);
    return fetched;
}

// The readme of an archive, and its entry in the tree when there is one.
Fetched fetchReadme(AppContext& app, RepoEntry& archive, const std::string& dir) {
    const std::string readme = readmeName(archive.name);
    reporterOf(app).showStatus("Downloading readme: " + pathInMirror(dir, readme));
    app.sizeHint = UNKNOWN_SIZE_HINT;
    const Fetched fetched = fetchInto(app, archive.dir, dir, readme, -1);
    if (archive.dir)
        if (RepoEntry* entry = findEntry(*archive.dir, readme); entry && entry->name == readme)
            settleFromDisk(app, *entry, dir, fetched.result);
    return fetched;
}

// ---- Batches ----------------------------------------------------------------------------------

struct Batch {
    std::vector<RepoEntry*> files;  // in tree order
    QUAD bytes = 0;                 // the sum of their size hints
};

// The readmes on disk beside archives that are not (New). The comparison makes such a readme
// Changed, though the index says nothing of it: fetched by every Download Changed, it would
// never become Equal. It comes with its archive instead.
std::unordered_set<const RepoEntry*> readmesOfMissingArchives(const RepoDir& level) {
    std::unordered_set<const RepoEntry*> readmes;
    for (const RepoEntry* entry = level.first; entry; entry = entry->next) {
        if (entry->kind != EntryKind::File || entry->status != EntryStatus::New || isReadmeEntry(*entry)) continue;
        if (const RepoEntry* readme = findEntryOfKind(level, readmeName(entry->name), EntryKind::File)) readmes.insert(readme);
    }
    return readmes;
}

void collectBatch(RepoDir& level, bool withNew, Batch& batch) {
    const std::unordered_set<const RepoEntry*> besideMissing =
        withNew ? std::unordered_set<const RepoEntry*>() : readmesOfMissingArchives(level);
    for (RepoEntry* entry = level.first; entry; entry = entry->next) {
        if (entry->kind == EntryKind::Directory) {
            if (entry->subDir) collectBatch(*entry->subDir, withNew, batch);
            continue;
        }
        if (besideMissing.count(entry)) continue;
        if (entry->status == EntryStatus::Changed || (withNew && entry->status == EntryStatus::New)) {
            batch.files.push_back(entry);
            batch.bytes += fileSizeHint(*entry);
        }
    }
}

void reportFileOutcome(AppContext& app, const std::string& path, const Fetched& fetched) {
    Outcome outcome;
    outcome.kind = fetched.result == 1 ? OutcomeKind::Downloaded : fetched.result == -1 ? OutcomeKind::Stopped : OutcomeKind::Failed;
    outcome.path = path;
    outcome.reason = fetched.reason;
    outcome.bytes = fetched.result == -1 ? fetched.kept : fetched.bytes;
    reporterOf(app).fileOutcome(outcome);
}

// The outcome of a batch that a failed file halted.
OutcomeKind outcomeOf(BatchHalt halt) {
    switch (halt) {
    case BatchHalt::DiskFull: return OutcomeKind::BatchDiskFull;
    case BatchHalt::WriteProtected: return OutcomeKind::BatchWriteProtected;
    case BatchHalt::ServerSilent: return OutcomeKind::BatchServerSilent;
    case BatchHalt::ServerRefused: return OutcomeKind::BatchServerRefused;
    }
    return OutcomeKind::BatchServerSilent;
}

}  // namespace

// A file the batch has handled, whose outcome waits until it and the files before it are settled,
// so that "downloaded" is said only of a file at its name and the outcomes keep the batch's order.
struct HandledFile {
    RepoEntry* entry;
    std::string dir;
    Fetched fetched;
};

// A batch under way: the files it handled, the outcomes they will make, and its own.
struct BatchRun {
    std::vector<HandledFile> handled;  // in the batch's order
    std::size_t reported = 0;          // the first of them whose outcome is still to come
    std::unordered_map<std::string, TransferReport> settled;  // by target path, not yet reported
    Outcome outcome;
};

namespace {

// Reports each handled file whose place is known, in order: a whole file once its step put it
// at its name or failed to (after the batch's end every one is known), the others at once. The
// entry of each takes what the disk now holds.
void reportSettledFiles(AppContext& app, BatchRun& run, bool batchEnded) {
    for (TransferReport& report : takeSettledFiles(app)) run.settled[report.localPath] = std::move(report);
    for (; run.reported < run.handled.size(); ++run.reported) {
        HandledFile& file = run.handled[run.reported];
        std::optional<QUAD> placedBytes;  // of a file the batch has just put at its name
        if (file.fetched.result == 1) {
            const auto settled = run.settled.find(localPathOf(app, file.dir, file.entry->name));
            if (settled == run.settled.end() && !batchEnded) return;
            if (settled != run.settled.end()) {
                if (settled->second.code != TRANSFER_OK) file.fetched = Fetched{0, transferFailureText(settled->second), 0};
                else placedBytes = settled->second.bytes;
                run.settled.erase(settled);
            }
        }
        if (file.fetched.result == 1) {
            ++run.outcome.done;
        } else if (file.fetched.result == 0) {
            ++run.outcome.failed;
            run.outcome.reason = file.fetched.reason;
        }
        if (placedBytes)
            settleAs(app, *file.entry, true, *placedBytes, 1);
        else
            settleFromDisk(app, *file.entry, file.dir, file.fetched.result);
        reportFileOutcome(app, pathInMirror(file.dir, file.entry->name), file.fetched);
    }
}

// The progress of a batch's transfer, during which the files that wait reach their names once
// their step is due, and are reported as they do.
LONG reportBatchTransferProgress(TransferContext* context, QUAD current, QUAD maximum) {
    AppContext* owner = static_cast<AppContext*>(context);
    placeWaitingFilesWhenDue(*owner);
    if (owner->batchRun) reportSettledFiles(*owner, *owner->batchRun, false);
    return reportTransferProgress(owner, current, maximum);
}

// "133 of 400: game/x.lha", and "133 of 400, 2 failed: game/x.lha" once files failed: the gauge
// passes a failed file's share all the same.
std::string batchStatusText(LONG number, LONG total, LONG failed, const std::string& path) {
    std::string text = std::to_string(number) + " of " + std::to_string(total);
    if (failed > 0) text += ", " + std::to_string(failed) + " failed";
    return text + ": " + path;
}

// The files of a running batch as the multiplexed batch tells of them: each ended file becomes a
// handled one, in the batch's order, and a stop or a halt becomes the batch's outcome.
class BatchFiles final : public BatchListener {
public:
    BatchFiles(AppContext& app, const Batch& batch, BatchRun& run)
        : app_(app), batch_(batch), run_(run), ended_(batch.files.size()) {}

    void fileEnded(std::size_t file, LONG result, std::optional<BatchHalt> halt) override {
        RepoEntry* entry = batch_.files[file];
        const std::string dir = directoryPath(*entry);
        const Fetched fetched = fetchedOf(app_, entry->dir, result);
        if (result == 0) ++failedSoFar_;
        ended_[file] = HandledFile{entry, dir, fetched};
        Outcome& outcome = run_.outcome;
        if (outcome.kind == OutcomeKind::BatchDone && (result == -1 || halt)) {
            outcome.kind = halt ? outcomeOf(*halt) : OutcomeKind::BatchStopped;
            outcome.number = static_cast<LONG>(file) + 1;
            outcome.path = pathInMirror(dir, entry->name);
            if (!halt) outcome.bytes = fetched.kept;
            result_ = halt ? 0 : -1;
        }
        handOnInOrder(false);
        reportSettledFiles(app_, run_, false);
    }

    void fileUnderWay(std::size_t file) override {
        const RepoEntry& entry = *batch_.files[file];
        reporterOf(app_).showStatus(batchStatusText(static_cast<LONG>(file) + 1, run_.outcome.total, failedSoFar_,
                                                    pathInMirror(directoryPath(entry), entry.name)));
    }

    LONG fetchAlone(std::size_t file, QUAD gaugeDone) override {
        fileUnderWay(file);
        RepoEntry& entry = *batch_.files[file];
        const std::string dir = directoryPath(entry);
        app_.action.doneBefore = gaugeDone;
        app_.sizeHint = fileSizeHint(entry);
        const LONG result = downloadFile(app_, dir.c_str(), std::string(entry.name).c_str(), reportBatchTransferProgress,
                                         !entry.dir || entry.dir->mayHoldPartialFiles, indexSizeOf(entry));
        app_.action.doneBefore = 0;
        return result;
    }

    // The ended files join the handled ones in the batch's order: while the batch runs those
    // before which none is under way, at its end every one.
    void handOnInOrder(bool batchEnded) {
        for (; next_ < ended_.size(); ++next_) {
            if (!ended_[next_]) {
                if (!batchEnded) return;
                continue;
            }
            run_.handled.push_back(std::move(*ended_[next_]));
        }
    }

    LONG result() const { return result_; }

private:
    AppContext& app_;
    const Batch& batch_;
    BatchRun& run_;
    std::vector<std::optional<HandledFile>> ended_;
    std::size_t next_ = 0;
    LONG failedSoFar_ = 0;  // the outcomes of files still to be put in place come later
    LONG result_ = 1;
};

std::vector<BatchFile> batchFiles(const Batch& batch) {
    std::vector<BatchFile> wanted;
    wanted.reserve(batch.files.size());
    for (const RepoEntry* entry : batch.files)
        wanted.push_back(BatchFile{directoryPath(*entry), std::string(entry->name), indexSizeOf(*entry),
                                      !entry->dir || entry->dir->mayHoldPartialFiles, fileSizeHint(*entry)});
    return wanted;
}

LONG runBatch(AppContext& app, RepoDir& level, bool withNew) {
    const MirrorHold hold(app);
    if (reportMirrorInUse(app, hold)) return 0;
    Batch batch;
    collectBatch(level, withNew, batch);
    BatchRun run;
    Outcome& outcome = run.outcome;
    outcome.kind = OutcomeKind::BatchDone;
    outcome.total = static_cast<LONG>(batch.files.size());
    outcome.compared = app.treeCompared || app.treeComparedWithSaved;
    app.action = ActionProgress{0, batch.bytes};
    beginDownloadBatch(app);
    app.batchRun = &run;
    BatchFiles files(app, batch, run);
    runMultiplexedBatch(app, batchFiles(batch), batchConnectionsOf(app.prefs.get()), reportBatchTransferProgress,
                        files);
    files.handOnInOrder(true);
    endDownloadBatch(app, reportBatchTransferProgress);
    reportSettledFiles(app, run, true);
    app.batchRun = nullptr;
    app.action = ActionProgress{};
    reporterOf(app).treeChanged();
    reporterOf(app).showOutcome(outcome);
    return files.result();
}

// ---- Delete Obsolete ---------------------------------------------------------------------------

void deleteObsoleteIn(AppContext& app, RepoDir& level, Removal removal, Outcome& outcome) {
    RepoEntry* next = nullptr;
    for (RepoEntry* entry = level.first; entry; entry = next) {
        next = entry->next;
        if (entry->kind == EntryKind::Directory) {
            if (entry->subDir) deleteObsoleteIn(app, *entry->subDir, removal, outcome);
            continue;
        }
        if (!isObsoleteToDelete(*entry)) continue;
        const std::string dir = directoryPath(*entry);
        const std::string inMirror = pathInMirror(dir, entry->name);
        reporterOf(app).showStatus("Deleting: " + inMirror);
        Outcome file;
        file.path = inMirror;
        file.bytes = entry->size;
        file.trashed = removal == Removal::ToTrash;
        const bool deleted = deleteInsideMirror(mirrorPathOf(app).c_str(), dir, entry->name, removal);
        file.kind = deleted ? OutcomeKind::FileDeleted : OutcomeKind::NotDeleted;
        if (!deleted) file.reason = deleteFailureText(IoErr());
        reporterOf(app).fileOutcome(file);
        if (!deleted) {
            ++outcome.failed;
            if (!file.reason.empty()) outcome.reason = file.reason;
            continue;
        }
        ++outcome.done;
        removeEntry(entry);
    }
    // A partial download of a file that is no longer in the index, or is whole on disk, will never be resumed;
    // seen through a link, its directory's partial files belong to the entries of the directory it leads to.
    if (level.owner && level.owner->reachedThroughLink) return;
    outcome.unfinished +=
        deleteStalePartials(mirrorPathOf(app), level.owner ? entryPath(*level.owner) : std::string(), level).count;
}

// The archive, then its readme, as one outcome; the archive's result. A failed archive is still
// followed by its readme, but a person who stopped the archive stopped the whole command.
LONG downloadWithReadme(AppContext& app, RepoEntry& entry) {
    const MirrorHold hold(app);
    if (reportMirrorInUse(app, hold)) return 0;
    const std::string dir = directoryPath(entry);
    Outcome outcome;
    outcome.path = pathInMirror(dir, entry.name);
    reporterOf(app).showStatus("Downloading: " + outcome.path);
    app.action = ActionProgress{};
    const Fetched archive = fetchFile(app, entry, dir, fileSizeHint(entry));
    const Fetched readme = archive.result == -1 ? Fetched{} : fetchReadme(app, entry, dir);
    if (archive.result == 1) {
        outcome.kind = OutcomeKind::Downloaded;
        outcome.bytes = archive.bytes;
        outcome.readme = readme.result;
        outcome.reason = readme.reason;
    } else {
        outcome.kind = archive.result == -1 ? OutcomeKind::Stopped : OutcomeKind::Failed;
        outcome.reason = archive.reason;
        if (archive.result == -1) outcome.bytes = archive.kept;
    }
    reporterOf(app).showOutcome(outcome);
    return archive.result;
}

// The readme alone, as one outcome; its result.
LONG downloadReadmeAlone(AppContext& app, RepoEntry& entry) {
    const MirrorHold hold(app);
    if (reportMirrorInUse(app, hold)) return 0;
    const std::string dir = directoryPath(entry);
    app.action = ActionProgress{};
    const Fetched readme = fetchReadme(app, entry, dir);
    Outcome outcome;
    outcome.path = pathInMirror(dir, readmeName(entry.name));
    outcome.kind = readme.result == 1    ? OutcomeKind::ReadmeDownloaded
                   : readme.result == -1 ? OutcomeKind::Stopped
                                         : OutcomeKind::Failed;
    outcome.reason = readme.reason;
    if (readme.result == -1) outcome.bytes = readme.kept;
    reporterOf(app).showOutcome(outcome);
    return readme.result;
}

}  // namespace

BYTE downloadSelected(AppContext& app, RepoEntry* selected) {
    RepoEntry* entry = fileEntry(selected);
    return entry && downloadWithReadme(app, *entry) == -1 ? -1 : 0;
}

BYTE downloadSelectedReadme(AppContext& app, RepoEntry* selected) {
    RepoEntry* entry = fileEntry(selected);
    return entry && downloadReadmeAlone(app, *entry) == -1 ? -1 : 0;
}

std::vector<RepoEntry*> filesToDownload(RepoDir& level, bool withNew) {
    Batch batch;
    collectBatch(level, withNew, batch);
    return batch.files;
}

LONG downloadChanged(AppContext& app, RepoDir& level) { return runBatch(app, level, false); }

LONG downloadNewAndChanged(AppContext& app, RepoDir& level) { return runBatch(app, level, true); }

void deleteObsolete(AppContext& app, RepoDir& level, Removal removal) {
    Outcome outcome;
    // Entries never compared with a whole index are all Obsolete: deleting them would empty the mirror.
    // Only an index fetched now tells what the server no longer has.
    if (!app.treeCompared) {
        outcome.kind = app.treeComparedWithSaved ? OutcomeKind::NothingDeletedOldIndex : OutcomeKind::NothingDeleted;
        reporterOf(app).showOutcome(outcome);
        return;
    }
    const MirrorHold hold(app);
    if (reportMirrorInUse(app, hold)) return;
    outcome.kind = OutcomeKind::Deleted;
    outcome.trashed = removal == Removal::ToTrash;
    reporterOf(app).releasingEntries();
    deleteObsoleteIn(app, level, removal, outcome);
    reporterOf(app).treeChanged();
    reporterOf(app).showOutcome(outcome);
}

void openSelected(AppContext& app, RepoEntry* selected) {
    RepoEntry* entry = fileEntry(selected);
    if (!entry) return;
    if (entry->status == EntryStatus::New || entry->status == EntryStatus::Changed) {
        Delay(PAUSE_BEFORE_FETCH_TICKS);
        // A stopped or failed fetch keeps its outcome in view instead of opening what is not there.
        if (downloadWithReadme(app, *entry) != 1) return;
    }
    launch(app, directoryPath(*entry), entry->name);
}

void showSelectedReadme(AppContext& app, RepoEntry* selected) {
    RepoEntry* entry = fileEntry(selected);
    if (!entry) return;
    if (entry->status == EntryStatus::New || entry->status == EntryStatus::Changed) {
        Delay(PAUSE_BEFORE_FETCH_TICKS);
        if (downloadReadmeAlone(app, *entry) != 1) return;
    }
    launch(app, directoryPath(*entry), readmeName(entry->name));
}

void reportEndedOpeners(AppContext& app) {
    CommandEnd end;
    while (ReadCommandEnd(&end)) {
        const auto pending = std::find_if(app.openers.begin(), app.openers.end(),
                                          [&](const PendingOpen& open) { return open.line == end.line; });
        if (pending == app.openers.end()) continue;
        const std::string path = pending->path;
        app.openers.erase(pending);
        if (end.returnCode != 0) report(app, OutcomeKind::OpenFailed, path, openerFailureText(end.returnCode));
    }
}
