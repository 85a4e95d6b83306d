// The reporter of the command-line sync: a line on stdout for each file handled, a progress bar on
// stderr while that is a terminal, and the break signal (SIGINT, SIGTERM) taken as Stop.
#include "app/sync_reporter.h"

#include <algorithm>

#include "platform/dos/printable_text.h"

namespace {

// The width of a terminal that does not tell its own.
constexpr LONG DEFAULT_COLUMNS = 80;
constexpr std::size_t BAR_CELLS = 20;
// "\r" returns to the line's start, "ESC [ K" clears it to its end.
constexpr char CLEAR_LINE[] = "\r\x1b[K";

std::string permilleText(LONG permille) {
    return std::to_string(permille / 10) + "." + std::to_string(permille % 10) + "%";
}

LONG permilleOf(QUAD done, QUAD total) {
    if (total <= 0) return 0;
    const QUAD clamped = std::clamp<QUAD>(done, 0, total);
    return static_cast<LONG>(static_cast<double>(clamped) * 1000.0 / static_cast<double>(total));
}

// Cuts text to width characters, a UTF-8 sequence counting as one character.
void cutToWidth(std::string& text, std::size_t width) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        if (characters++ == width) {
            text.resize(at);
            return;
        }
    }
}

}  // namespace

std::size_t barWidthFor(LONG columns) {
    return static_cast<std::size_t>((columns > 1 ? columns : DEFAULT_COLUMNS) - 1);
}

bool breakRequested() { return (SetSignal(0, 0) & SIGBREAKF_CTRL_C) != 0; }

std::string fileOutcomeLine(const Outcome& outcome) {
    switch (outcome.kind) {
    case OutcomeKind::Downloaded: return "downloaded " + outcome.path + " " + std::to_string(outcome.bytes);
    case OutcomeKind::Failed: return "failed " + outcome.path + ": " + outcome.reason;
    case OutcomeKind::Stopped: return "stopped " + outcome.path;
    case OutcomeKind::FileDeleted: return "deleted " + outcome.path;
    case OutcomeKind::NotDeleted:
        return "failed " + outcome.path + (outcome.trashed ? ": could not move to the trash" : ": could not delete") +
               (outcome.reason.empty() ? "" : ", " + outcome.reason);
    default: return std::string();
    }
}

std::string summaryLine(const SyncTally& tally) {
    std::string line = "summary: " + std::to_string(tally.downloaded) + " downloaded (" + std::to_string(tally.bytes) +
                       " bytes), " + std::to_string(tally.failed) + " failed, " + std::to_string(tally.deleted) +
                       " deleted";
    if (tally.notTried > 0) line += ", " + std::to_string(tally.notTried) + " not tried";
    if (tally.stopped) line += ", stopped";
    return line;
}

std::string progressBarText(QUAD done, QUAD total, const std::string& status, std::size_t width,
                            const std::string& pace) {
    const LONG permille = permilleOf(done, total);
    const std::size_t filled = static_cast<std::size_t>(permille) * BAR_CELLS / 1000;
    std::string text = "[" + std::string(filled, '#') + std::string(BAR_CELLS - filled, '.') + "] ";
    const std::string percent = permilleText(permille);
    text += std::string(6 - std::min<std::size_t>(percent.size(), 6), ' ') + percent + "  ";
    if (!pace.empty()) text += pace + "  ";
    text += status;
    cutToWidth(text, width);
    return text;
}

void SyncReporter::showStatus(const std::string& text) { status_ = printableText(text); }

void SyncReporter::showPace(const TransferPace& pace) { pace_ = paceText(pace, "  "); }

bool SyncReporter::keepGoing() {
    if (!breakRequested()) return true;
    tally_.stopped = true;
    return false;
}

bool SyncReporter::showProgress(QUAD done, QUAD total) {
    if (breakRequested()) {
        tally_.stopped = true;
        return true;
    }
    if (!bar_) return false;
    // Redrawn only when a tenth of a percent, the pace or the terminal's width changes, so a fast
    // transfer writes little.
    const LONG permille = permilleOf(done, total);
    const LONG width = TerminalColumns(bar_);
    if (barShown_ && permille == shownPermille_ && pace_ == shownPace_ && width == shownWidth_) return false;
    shownPermille_ = permille;
    shownPace_ = pace_;
    shownWidth_ = width;
    barShown_ = true;
    FPuts(bar_, (CLEAR_LINE + progressBarText(done, total, status_, barWidthFor(width), pace_)).c_str());
    return false;
}

void SyncReporter::showOutcome(const Outcome& outcome) {
    // The file lines cannot say why the mirror was not compared, that another program holds it, or
    // that a full or write-protected disk or a server that stopped answering ended the batch
    // before the rest of its files.
    switch (outcome.kind) {
    case OutcomeKind::BatchDiskFull:
    case OutcomeKind::BatchWriteProtected:
    case OutcomeKind::BatchServerSilent:
    case OutcomeKind::BatchServerRefused:
        tally_.notTried += std::max<LONG>(outcome.total - outcome.number, 0);
        [[fallthrough]];
    case OutcomeKind::NotCompared:
    case OutcomeKind::ComparedWithSaved:
    case OutcomeKind::MirrorInUse: printProblem("ravelportgui: " + outcomeText(outcome)); break;
    case OutcomeKind::Compared:
        // An index that could not be saved leaves the next refresh without it when the server is away.
        if (outcome.reason.empty()) break;
        ++tally_.failed;
        printProblem("ravelportgui: " + outcomeText(outcome));
        break;
    default: break;
    }
    // A new action draws its own bar.
    shownPermille_ = -1;
    pace_.clear();
}

void SyncReporter::fileOutcome(const Outcome& outcome) {
    switch (outcome.kind) {
    case OutcomeKind::Downloaded:
        ++tally_.downloaded;
        tally_.bytes += outcome.bytes;
        break;
    case OutcomeKind::Failed:
    case OutcomeKind::NotDeleted: ++tally_.failed; break;
    case OutcomeKind::FileDeleted: ++tally_.deleted; break;
    case OutcomeKind::Stopped: tally_.stopped = true; break;
    default: break;
    }
    const std::string line = fileOutcomeLine(outcome);
    if (!line.empty()) printLine(line);
}

// A line or bar that cannot be written (a closed or full output) must not stop the sync: its
// files are what matters, and the exit status still says how it went.
void SyncReporter::printLine(const std::string& line) {
    clearBar();
    FPuts(lines_, (printableText(line) + "\n").c_str());
}

void SyncReporter::printProblem(const std::string& line) {
    clearBar();
    FPuts(ErrorOutput(), (printableText(line) + "\n").c_str());
}

void SyncReporter::clearBar() {
    if (!barShown_) return;
    FPuts(bar_, CLEAR_LINE);
    barShown_ = false;
    shownPermille_ = -1;
}
