// The sync's own lines: each file's outcome, the summary, and the progress bar's text.
#include <gtest/gtest.h>

#include <string>

#include "app/sync_reporter.h"

namespace {

// Checks the texts a sync prints: the line of a file's outcome, the summary, the message for a
// batch that its disk ended, and the progress bar. fileOutcome builds the input for the outcome
// lines, and the results are compared as whole strings, so a change of wording or spacing fails
// here.
Outcome fileOutcome(OutcomeKind kind, const std::string& path, QUAD bytes = 0, const std::string& reason = "") {
    Outcome outcome;
    outcome.kind = kind;
    outcome.path = path;
    outcome.bytes = bytes;
    outcome.reason = reason;
    return outcome;
}

TEST(SyncLines, EachFileOutcomeHasItsLineAndTheBatchOutcomesNone) {
    // Five billion does not fit in 32 bits, so this also shows that a size is printed without
    // being cut.
    EXPECT_EQ(fileOutcomeLine(fileOutcome(OutcomeKind::Downloaded, "game/x.lha", 5'000'000'000)),
              "downloaded game/x.lha 5000000000");
    EXPECT_EQ(fileOutcomeLine(fileOutcome(OutcomeKind::Failed, "game/y.lha", 0, "Not found on the server")),
              "failed game/y.lha: Not found on the server");
    EXPECT_EQ(fileOutcomeLine(fileOutcome(OutcomeKind::Stopped, "game/z.lha")), "stopped game/z.lha");
    EXPECT_EQ(fileOutcomeLine(fileOutcome(OutcomeKind::FileDeleted, "util/old.lha")), "deleted util/old.lha");
    // Without a reason the line ends after "could not delete"; with one, a comma and the reason
    // follow.
    EXPECT_EQ(fileOutcomeLine(fileOutcome(OutcomeKind::NotDeleted, "util/kept.lha")),
              "failed util/kept.lha: could not delete");
    EXPECT_EQ(fileOutcomeLine(fileOutcome(OutcomeKind::NotDeleted, "util2/kept.lha", 0, "it is reached through a link")),
              "failed util2/kept.lha: could not delete, it is reached through a link");
    // These outcomes speak of a whole batch and not of one file, so their line is empty.
    for (OutcomeKind batch : {OutcomeKind::BatchDone, OutcomeKind::BatchStopped, OutcomeKind::Deleted,
                              OutcomeKind::Compared, OutcomeKind::NotCompared})
        EXPECT_EQ(fileOutcomeLine(fileOutcome(batch, "x")), "");
}

TEST(SyncLines, TheSummaryCountsAndSaysWhenItWasStopped) {
    SyncTally tally;
    tally.downloaded = 3;
    tally.bytes = 45678;
    tally.failed = 1;
    tally.deleted = 2;
    EXPECT_EQ(summaryLine(tally), "summary: 3 downloaded (45678 bytes), 1 failed, 2 deleted");
    // The counts stay as they were, so the sole difference is the added ", stopped".
    tally.stopped = true;
    EXPECT_EQ(summaryLine(tally), "summary: 3 downloaded (45678 bytes), 1 failed, 2 deleted, stopped");
}

TEST(SyncLines, ADiskThatEndedTheBatchIsSaidOnStderrAndNothingOnStdout) {
    SyncReporter reporter(Output(), nullptr);
    Outcome halted = fileOutcome(OutcomeKind::BatchDiskFull, "game/a3.lha");
    // number is the place in the batch where it halted and done the downloads before it, which
    // gives "stopped at 5 of 12" and "4 downloaded". The failed count is not part of the text.
    halted.number = 5;
    halted.total = 12;
    halted.done = 4;
    halted.failed = 1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    reporter.showOutcome(halted);
    halted.kind = OutcomeKind::BatchWriteProtected;
    reporter.showOutcome(halted);
    // An ordinary end of the batch adds no third line to the two expected on stderr.
    halted.kind = OutcomeKind::BatchDone;
    reporter.showOutcome(halted);
    // Text still held in the buffer of Output() would escape the check for an empty stdout.
    Flush(Output());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ravelportgui: Disk full: stopped at 5 of 12: game/a3.lha; 4 downloaded\n"
              "ravelportgui: Write-protected: stopped at 5 of 12: game/a3.lha; 4 downloaded\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

struct BarCase {
    QUAD done;
    QUAD total;
    std::size_t width;
    const char* text;
};

// The bar has 20 cells and rounds down: 1 of 3 fills 6 of them. More than the total counts as
// full, and a negative amount or a total of 0 as empty. Bar and percentage take 29 characters, so
// a width of 29 leaves no room for the label.
TEST(SyncLines, TheProgressBarFillsWithTheShareDoneAndNeverOverflows) {
    const BarCase cases[] = {
        {0, 100, 79, "[....................]   0.0%  1 of 2: a.lha"},
        {1, 3, 79, "[######..............]  33.3%  1 of 2: a.lha"},
        {100, 100, 79, "[####################] 100.0%  1 of 2: a.lha"},
        {250, 100, 79, "[####################] 100.0%  1 of 2: a.lha"},
        {-5, 100, 79, "[....................]   0.0%  1 of 2: a.lha"},
        {5, 0, 79, "[....................]   0.0%  1 of 2: a.lha"},
        {50, 100, 29, "[##########..........]  50.0%"},
    };
    for (const BarCase& c : cases)
        EXPECT_EQ(progressBarText(c.done, c.total, "1 of 2: a.lha", c.width), c.text) << c.done << "/" << c.total;
}

}  // namespace
