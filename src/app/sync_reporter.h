// The reporter of the command-line sync: a line on stdout for each file handled, a progress bar on
// stderr while that is a terminal, and the break signal (SIGINT, SIGTERM) taken as Stop.
#pragma once

#include <string>

#include "app/reporter.h"
#include "platform/dos/dos.h"

// What a sync did, for its summary and its exit status.
struct SyncTally {
    LONG downloaded = 0;
    LONG failed = 0;   // transfers and deletions that did not succeed
    LONG deleted = 0;
    QUAD bytes = 0;    // of the files downloaded
    LONG notTried = 0; // left by a batch that a full disk or a server that stopped answering ended
    bool stopped = false;
};

class SyncReporter : public Reporter {
public:
    // lines receives the file lines and the summary; bar the progress bar, null for none.
    SyncReporter(FileHandle* lines, FileHandle* bar) : lines_(lines), bar_(bar) {}

    void showStatus(const std::string& text) override;
    bool showProgress(QUAD done, QUAD total) override;
    // False once a break came: the scan and the merge stop as a transfer does.
    bool keepGoing() override;
    void showPace(const TransferPace& pace) override;
    void showOutcome(const Outcome& outcome) override;
    void fileOutcome(const Outcome& outcome) override;
    void entryChanged(RepoEntry&) override {}
    void releasingEntries() override {}
    void treeChanged() override {}

    // Writes a line of the sync's own (a dry run's plan, the summary) where the file lines go. Every
    // line and status is shown as text (printableText): a name cannot end its line or forge another.
    void printLine(const std::string& line);
    // Writes a line on stderr for the person or the log that started the sync.
    void printProblem(const std::string& line);
    const SyncTally& tally() const { return tally_; }

private:
    void clearBar();

    FileHandle* lines_;
    FileHandle* bar_;
    std::string status_;
    std::string pace_;  // of the action under way, as the bar shows it
    LONG shownPermille_ = -1;
    std::string shownPace_;
    LONG shownWidth_ = -1;
    bool barShown_ = false;
    SyncTally tally_;
};

// True once the break signal arrived; it stays raised, so every later transfer stops at once.
bool breakRequested();
// The line for one file's outcome: "downloaded game/x.lha 12345", "deleted util/old.lha",
// "failed game/y.lha: Not found on the server", "stopped game/z.lha"; empty for other kinds.
std::string fileOutcomeLine(const Outcome& outcome);
// "summary: 3 downloaded (45678 bytes), 1 failed, 2 deleted", then ", 488 not tried" for the files
// a batch ended before, and ", stopped" after a break.
std::string summaryLine(const SyncTally& tally);
// "[#######.............]  35.2%  2.1 MB/s  0:42 left  3 of 17: game/x.lha", cut to width
// characters (UTF-8 sequences counted as one and never cut).
std::string progressBarText(QUAD done, QUAD total, const std::string& status, std::size_t width,
                            const std::string& pace = std::string());
// The width of the bar on a terminal of columns characters (0: unknown): one less, so that the
// cursor never wraps into a second line.
std::size_t barWidthFor(LONG columns);
