// The sync's own lines: each file's outcome, the summary, and the progress bar's text.
#include <gtest/gtest.h>

#include <string>

#include "app/sync_reporter.h"
#include "platform/exec/exec.h"

namespace {

// Checks the text the sync prints: the line for each file outcome, the closing summary, the
// messages for a batch that ended early, and the progress bar. Some tests call the formatting
// functions directly and compare strings; others drive a SyncReporter with captured stdout or
// stderr, which also shows which stream a text goes to. The expected strings are spelled out in
// full, so a change of wording, spacing or escaping shows up here. The helper below builds an
// Outcome from the few fields most lines need.
Outcome fileOutcome(OutcomeKind kind, const std::string& path, QUAD bytes = 0, const std::string& reason = "") {
    Outcome outcome;
    outcome.kind = kind;
    outcome.path = path;
    outcome.bytes = bytes;
    outcome.reason = reason;
    return outcome;
}

TEST(SyncLines, EachFileOutcomeHasItsLineAndTheBatchOutcomesNone) {
    // Five thousand million does not fit in 32 bits, so a count cut down on its way to the line
    // would show here.
    EXPECT_EQ(fileOutcomeLine(fileOutcome(OutcomeKind::Downloaded, "game/x.lha", 5'000'000'000)),
              "downloaded game/x.lha 5000000000");
    EXPECT_EQ(fileOutcomeLine(fileOutcome(OutcomeKind::Failed, "game/y.lha", 0, "Not found on the server")),
              "failed game/y.lha: Not found on the server");
    EXPECT_EQ(fileOutcomeLine(fileOutcome(OutcomeKind::Stopped, "game/z.lha")), "stopped game/z.lha");
    EXPECT_EQ(fileOutcomeLine(fileOutcome(OutcomeKind::FileDeleted, "util/old.lha")), "deleted util/old.lha");
    EXPECT_EQ(fileOutcomeLine(fileOutcome(OutcomeKind::NotDeleted, "util/kept.lha")),
              "failed util/kept.lha: could not delete");
    EXPECT_EQ(fileOutcomeLine(fileOutcome(OutcomeKind::NotDeleted, "util2/kept.lha", 0, "it is reached through a link")),
              "failed util2/kept.lha: could not delete, it is reached through a link");
    // The same kind reads "could not delete" or "could not move to the trash", depending on the
    // trashed flag. A reason follows after a comma, and an empty one leaves no comma behind.
    Outcome untrashed = fileOutcome(OutcomeKind::NotDeleted, "util/held.lha", 0, "no trash lies on its file system");
    untrashed.trashed = true;
    EXPECT_EQ(fileOutcomeLine(untrashed), "failed util/held.lha: could not move to the trash, no trash lies on its file system");
    // These concern a batch or a comparison and not a single file, so their line is empty even
    // though a path is set.
    for (OutcomeKind batch : {OutcomeKind::BatchDone, OutcomeKind::BatchStopped, OutcomeKind::BatchServerSilent,
                              OutcomeKind::Deleted, OutcomeKind::Compared, OutcomeKind::NotCompared})
        EXPECT_EQ(fileOutcomeLine(fileOutcome(batch, "x")), "");
}

TEST(SyncLines, TheSummaryCountsAndSaysWhatWasNotTriedAndWhenItWasStopped) {
    // One tally is extended step by step, so each expected line shows what a single field adds. A
    // count of files not tried appears only when it isn't zero, and "stopped" stays last.
    SyncTally tally;
    tally.downloaded = 3;
    tally.bytes = 45678;
    tally.failed = 1;
    tally.deleted = 2;
    EXPECT_EQ(summaryLine(tally), "summary: 3 downloaded (45678 bytes), 1 failed, 2 deleted");
    tally.stopped = true;
    EXPECT_EQ(summaryLine(tally), "summary: 3 downloaded (45678 bytes), 1 failed, 2 deleted, stopped");
    tally.notTried = 488;
    EXPECT_EQ(summaryLine(tally), "summary: 3 downloaded (45678 bytes), 1 failed, 2 deleted, 488 not tried, stopped");
}

TEST(SyncLines, ADiskOrAServerThatEndedTheBatchIsSaidOnStderrAndCountsTheFilesNotTried) {
    const struct {
        OutcomeKind kind;
        const char* line;
    } cases[] = {
        {OutcomeKind::BatchDiskFull, "ravelportgui: Disk full: stopped at 5 of 12: game/a3.lha; 4 downloaded, 7 not tried\n"},
        {OutcomeKind::BatchWriteProtected,
         "ravelportgui: Write-protected: stopped at 5 of 12: game/a3.lha; 4 downloaded, 7 not tried\n"},
        {OutcomeKind::BatchServerSilent,
         "ravelportgui: Stopped at 5 of 12: the server stopped answering; 4 downloaded, 7 not tried\n"},
        {OutcomeKind::BatchServerRefused,
         "ravelportgui: Stopped at 5 of 12: the server refused the connection; 4 downloaded, 7 not tried\n"},
        {OutcomeKind::BatchDone, ""},
    };
    // A new reporter for each case, so that the tally starts at zero and one case's files not
    // tried do not add to the next.
    for (const auto& c : cases) {
        SyncReporter reporter(Output(), nullptr);
        Outcome halted = fileOutcome(c.kind, "game/a3.lha");
        // The batch ended at file 5 of 12 with 4 done and 1 failed, so 12 - 4 - 1 = 7 were not
        // tried. BatchDone carries the same numbers and must still count none.
        halted.number = 5;
        halted.total = 12;
        halted.done = 4;
        halted.failed = 1;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        reporter.showOutcome(halted);
        // Flushed before the capture ends, so that text held back in the output buffer would be
        // caught as stdout.
        Flush(Output());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(reporter.tally().notTried, c.kind == OutcomeKind::BatchDone ? 0 : 7) << c.line;
    }
}

// The path is a std::string and not a C string because one case holds a NUL byte, which would end
// a C string early.
struct NameCase {
    const char* name;
    std::string path;
    std::string shown;
};

// A name is text, not terminal input: it cannot end its line, forge another or colour the terminal.
// A sync of a large mirror spends seconds in the scan and the merge, which a break ends too.
TEST(SyncLines, ABreakStopsTheScanAndTheMergeAndTheSummarySaysStopped) {
    SyncReporter reporter(nullptr, nullptr);
    EXPECT_TRUE(reporter.keepGoing());
    EXPECT_FALSE(reporter.tally().stopped);
    // Raises the break flag for the running test itself. keepGoing() then turns false and marks
    // the tally as stopped, without an outcome having been reported.
    Signal(SIGBREAKF_CTRL_C);
    EXPECT_FALSE(reporter.keepGoing());
    EXPECT_TRUE(reporter.tally().stopped);
    // Clears the flag again, or the break would still be pending for tests that run later in this
    // process.
    SetSignal(0, SIGBREAKF_CTRL_C);
}

TEST(SyncLines, NamesAreShownEscapedOneLineAnOutcome) {
    // Some literals are split in two, as in "\x9b" "31m", because a hex escape takes in each hex
    // digit that follows. The NUL case gives its length, 7, since the constructor would otherwise
    // stop at the NUL.
    const NameCase cases[] = {
        {"line feed", "x\nsummary: 99 downloaded", "x\\nsummary: 99 downloaded"},
        {"escape sequence", "game/\x1b[31mred\x1b[0m.lha", "game/\\x1b[31mred\\x1b[0m.lha"},
        {"carriage return", "a\rdownloaded b.lha 1", "a\\rdownloaded b.lha 1"},
        {"tab", "a\tb.lha", "a\\tb.lha"},
        {"delete", "a\x7f.lha", "a\\x7f.lha"},
        {"nul", std::string("a\0b.lha", 7), "a\\x00b.lha"},
        {"C1 control as UTF-8", "a\xc2\x9b" "31m.lha", "a\\u009b31m.lha"},
        {"invalid UTF-8", "a\xff\xc3(\xe2\x82.lha", "a\\xff\\xc3(\\xe2\\x82.lha"},
        {"backslash", "a\\x1b.lha", "a\\\\x1b.lha"},
        {"line separator", "a\xe2\x80\xa8" "b.lha", "a\\u2028b.lha"},
        {"ordinary UTF-8", "demo/Blöcke.lha", "demo/Blöcke.lha"},
    };
    SyncReporter reporter(Output(), nullptr);
    std::string expected;
    testing::internal::CaptureStdout();
    for (const NameCase& c : cases) {
        reporter.fileOutcome(fileOutcome(OutcomeKind::Downloaded, c.path, 12));
        // The path stands in the reason too, so the expected text has it escaped twice on one
        // line.
        reporter.fileOutcome(fileOutcome(OutcomeKind::Failed, c.path, 0, "Could not create " + c.path));
        reporter.fileOutcome(fileOutcome(OutcomeKind::FileDeleted, c.path));
        reporter.printLine("would delete " + c.path);
        expected += "downloaded " + c.shown + " 12\nfailed " + c.shown + ": Could not create " + c.shown + "\ndeleted " +
                    c.shown + "\nwould delete " + c.shown + "\n";
    }
    Flush(Output());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

TEST(SyncLines, NamesInTheBarAndOnStderrAreEscapedToo) {
    SyncReporter reporter(Output(), ErrorOutput());
    testing::internal::CaptureStderr();
    // The status alone draws nothing; the expected text holds one bar, drawn by showProgress.
    // printProblem first clears that bar with a carriage return and erase-line, so the message
    // starts on an empty line.
    reporter.showStatus("1 of 1: \x1b]0;title\x07.lha");
    reporter.showProgress(1, 2);
    reporter.printProblem("ravelportgui: the mirror directory /m\n/ does not exist");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\r\x1b[K[##########..........]  50.0%  1 of 1: \\x1b]0;title\\x07.lha\r\x1b[K"
              "ravelportgui: the mirror directory /m\\n/ does not exist\n");
}

// Both counts are signed, which lets a case pass a negative amount done.
struct BarCase {
    QUAD done;
    QUAD total;
    std::size_t width;
    const char* text;
};

TEST(SyncLines, TheProgressBarFillsWithTheShareDoneAndNeverOverflows) {
    // Twenty cells are filled rounding down: a third is 6.67 cells and shows 6. Amounts outside 0
    // to total are clamped to an empty or full bar, and a total of 0 gives an empty bar. At width
    // 29 there is room for the 22 characters of the bar and the 7 of the percentage, so the label
    // goes.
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

TEST(SyncLines, TheBarTellsThePaceBeforeThePathAndCountsCharactersNotBytes) {
    EXPECT_EQ(progressBarText(1, 2, "1 of 2: a.lha", 79, "2.1 MB/s  0:42 left"),
              "[##########..........]  50.0%  2.1 MB/s  0:42 left  1 of 2: a.lha");
    // The bar with its percentage takes 29 characters, two blanks, 8 for the speed and two blanks
    // more make 41, so 8 of the 9 characters of "0:42 left" still fit in 49.
    EXPECT_EQ(progressBarText(1, 2, "1 of 2: a.lha", 49, "2.1 MB/s  0:42 left"),
              "[##########..........]  50.0%  2.1 MB/s  0:42 lef");
    // Each of these letters is two bytes of UTF-8 and one character on the terminal.
    EXPECT_EQ(progressBarText(1, 2, "\xC3\xA4\xC3\xB6\xC3\xBC.lha", 33), "[##########..........]  50.0%  \xC3\xA4\xC3\xB6");
    // One column of the terminal stays free. A width of 0 means that it is unknown and is treated
    // as 80 columns.
    EXPECT_EQ(barWidthFor(50), 49u);
    EXPECT_EQ(barWidthFor(120), 119u);
    EXPECT_EQ(barWidthFor(0), 79u);
}

}  // namespace
