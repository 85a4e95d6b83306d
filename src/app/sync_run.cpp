// The command-line sync: the refresh, then the downloads and deletions its options ask for, without windows.
#include "app/sync_run.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/archive_counts.h"
#include "app/entry_commands.h"
#include "app/mirror_hold.h"
#include "app/obsolete_files.h"
#include "app/outcome.h"
#include "app/refresh_mirror.h"
#include "app/sync_reporter.h"
#include "prefs/prefs.h"
#include "repository/repo_tree.h"

namespace {

// Longer than any host path.
constexpr LONG CURRENT_DIR_NAME_BYTES = 4096;

// A host path relative to the directory the sync was started in made absolute, because the
// application record makes the system volume current; absolute paths and volumes stay as they are.
std::optional<std::string> absoluteMirror(const std::string& given) {
    const std::size_t colon = given.find(':');
    const bool namesVolume = colon != std::string::npos && given.find('/') > colon;
    if (given.empty() || given.front() == '/' || namesVolume) return normaliseDirPath(given);
    std::vector<char> current(CURRENT_DIR_NAME_BYTES);
    if (!GetCurrentDirName(current.data(), CURRENT_DIR_NAME_BYTES)) return std::nullopt;
    std::string path = current.data();
    if (path.back() != '/') path += '/';
    return normaliseDirPath(path + given);
}

bool isDirectory(const std::string& path) {
    FileLock* lock = Lock(path.c_str(), SHARED_LOCK);
    if (!lock) return false;
    FileInfoBlock info;
    const bool directory = Examine(lock, &info) && info.fib_DirEntryType > 0;
    UnLock(lock);
    return directory;
}

void collectObsoleteFiles(const RepoDir& level, std::vector<const RepoEntry*>& files) {
    for (const RepoEntry* entry = level.first; entry; entry = entry->next) {
        if (entry->kind == EntryKind::Directory) {
            if (entry->subDir) collectObsoleteFiles(*entry->subDir, files);
        } else if (isObsoleteToDelete(*entry)) {
            files.push_back(entry);
        }
    }
}

// The plan of a dry run: a line for each file the sync would download or delete, and its summary.
int printPlan(AppContext& app, const SyncOptions& options, SyncReporter& reporter) {
    QUAD bytes = 0;
    const std::vector<RepoEntry*> downloads = filesToDownload(*app.tree, options.downloadNew);
    for (const RepoEntry* entry : downloads) {
        // The index gives no readme a size.
        if (isReadmeEntry(*entry)) {
            reporter.printLine("would download " + entryPath(*entry));
            continue;
        }
        bytes += entry->size;
        reporter.printLine("would download " + entryPath(*entry) + " " + std::to_string(entry->size));
    }
    std::vector<const RepoEntry*> deletions;
    if (options.deleteObsolete) collectObsoleteFiles(*app.tree, deletions);
    for (const RepoEntry* entry : deletions) reporter.printLine("would delete " + entryPath(*entry));
    reporter.printLine("summary: " + std::to_string(downloads.size()) + " to download (" + std::to_string(bytes) +
                       " bytes), " + std::to_string(deletions.size()) + " to delete, dry run");
    return SYNC_ALL_DONE;
}

// Why --delete-obsolete cannot be done as asked, in a line of its own; empty when it can. A
// deletion of most of the mirror comes from an index that lists too little, not from a clean-up;
// without a trash, files would go for good where the person asked for them to be recoverable.
// A dry run makes no trash, so it is not asked for one.
std::string deletionRefusal(AppContext& app, const SyncOptions& options) {
    const std::string& mirror = *app.prefs->mirrorPath;
    const ObsoleteFiles obsolete = countObsoleteFiles(*app.tree, mirror);
    const bool overLimit = options.maxDelete ? obsolete.files > *options.maxDelete : takesMostOfTheMirror(obsolete);
    if (overLimit) {
        const std::string why = options.maxDelete ? "more than --max-delete " + std::to_string(*options.maxDelete) + " allows"
                                                  : std::string("more than half looks like a bad index");
        return "ravelportgui: not deleting " + std::to_string(obsolete.files) + " of " +
               std::to_string(obsolete.mirrorArchives) + " archives (" + std::to_string(shareOfMirror(obsolete)) +
               " % of the mirror): " + why + "; use --max-delete " + std::to_string(obsolete.files) + " to allow it";
    }
    if (options.noTrash || options.dryRun || obsolete.files + obsolete.readmes == 0 || mirrorHasTrash(mirror.c_str()))
        return std::string();
    const std::string reason = noTrashText(IoErr());
    return "ravelportgui: not deleting: no trash can take the files of " + mirror + (reason.empty() ? "" : " (" + reason + ")") +
           "; use --no-trash to delete them for good";
}

int synchronise(AppContext& app, const SyncOptions& options, SyncReporter& reporter) {
    if (options.mirror) app.prefs->mirrorPath = options.mirror;
    if (options.server) app.prefs->server = options.server;
    if (options.rateLimit) app.prefs->rateLimit = options.rateLimit;
    if (options.connections) app.prefs->connections = options.connections;
    if (!app.prefs->mirrorPath) {
        reporter.printProblem("ravelportgui: no mirror directory: name one with --mirror DIR, or choose one in the "
                              "window's preferences");
        return SYNC_NOT_COMPARED;
    }
    if (!isDirectory(*app.prefs->mirrorPath)) {
        reporter.printProblem("ravelportgui: the mirror directory " + *app.prefs->mirrorPath + " does not exist");
        return SYNC_NOT_COMPARED;
    }
    // The preferences file never holds such a mirror; the command line must not give one either.
    const PrefsRefusal refusal = checkMirrorPath(*app.prefs->mirrorPath);
    if (refusal == PrefsRefusal::RootDirectory || refusal == PrefsRefusal::HomeDirectory) {
        reporter.printProblem("ravelportgui: " + prefsRefusalText(refusal, "path"));
        return SYNC_NOT_COMPARED;
    }

    // One hold over the whole run: no other program may change the mirror between its steps.
    const MirrorHold hold(app);
    if (reportMirrorInUse(app, hold)) return SYNC_NOT_COMPARED;
    // A dry run leaves the mirror as it was, also the saved index.
    refreshMirror(app, !options.dryRun);
    // A saved index may be out of date: the sync neither downloads nor deletes by it.
    if (!app.treeCompared) {
        reporter.printLine(summaryLine(reporter.tally()));
        return SYNC_NOT_COMPARED;
    }
    if (options.deleteObsolete) {
        if (const std::string refused = deletionRefusal(app, options); !refused.empty()) {
            reporter.printProblem(refused);
            reporter.printLine(summaryLine(reporter.tally()));
            return SYNC_NOT_COMPARED;
        }
    }
    if (options.dryRun) return printPlan(app, options, reporter);

    if (options.downloadNew)
        downloadNewAndChanged(app, *app.tree);
    else
        downloadChanged(app, *app.tree);
    if (options.deleteObsolete && !breakRequested())
        deleteObsolete(app, *app.tree, options.noTrash ? Removal::ForGood : Removal::ToTrash);

    SyncTally tally = reporter.tally();
    tally.stopped = tally.stopped || breakRequested();
    reporter.printLine(summaryLine(tally));
    return tally.failed > 0 || tally.notTried > 0 || tally.stopped ? SYNC_SOME_FAILED : SYNC_ALL_DONE;
}

}  // namespace

int runSync(const SyncOptions& options) {
    CatchBreakSignals();
    // The jobs' console lines say less than the sync's own lines, which name each file and server.
    FileHandle* nil = Open("NIL:", MODE_NEWFILE);
    FileHandle* lines = SelectOutput(nil ? nil : ErrorOutput());
    SyncReporter reporter(lines, IsInteractive(ErrorOutput()) ? ErrorOutput() : nullptr);

    // The mirror is named before the application record makes another directory current.
    SyncOptions resolved = options;
    if (options.mirror) resolved.mirror = absoluteMirror(*options.mirror);
    int status = SYNC_NOT_COMPARED;
    auto app = std::make_unique<AppContext>();
    createAppContext(*app, &reporter);
    if (options.mirror && !resolved.mirror) {
        reporter.printProblem("ravelportgui: the current directory has no name, so " + *options.mirror + " has none");
    } else if (app->ok) {
        // The console lines go nowhere here; the person or the log that started the sync reads these.
        std::vector<PrefsProblem> problems;
        readPrefs(*app->prefs, &problems);
        for (const PrefsProblem& problem : problems) reporter.printProblem("ravelportgui: " + prefsProblemText(problem));
        status = synchronise(*app, resolved, reporter);
    } else {
        reporter.printProblem("ravelportgui: the sync could not start");
    }
    destroyAppContext(*app);
    SelectOutput(lines);
    Close(nil);
    return status;
}
