// The words of the outcomes and the progress of a transfer within its action.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/app_context.h"
#include "app/outcome.h"
#include "app/transfer_progress.h"

namespace {

// Each row pairs a filled Outcome with the exact sentence outcomeText must give, so a change of
// wording has to be made here as well.
TEST(OutcomeWordsTest, EachOutcomeHasItsSentence) {
    struct WordsCase {
        Outcome outcome;
        const char* text;
    };
    // The four numbers run done, failed, number, total. The readme value defaults to 1, which adds
    // nothing to the sentence; 0 adds the reason in brackets and -1 adds "readme stopped".
    auto make = [](OutcomeKind kind, std::string path, std::string reason, LONG done, LONG failed, LONG number,
                   LONG total, LONG readme = 1) {
        Outcome outcome;
        outcome.kind = kind;
        outcome.path = std::move(path);
        outcome.reason = std::move(reason);
        outcome.done = done;
        outcome.failed = failed;
        outcome.number = number;
        outcome.total = total;
        outcome.readme = readme;
        return outcome;
    };
    // Kept bytes turn "nothing kept" into a size: 10,502,992 reads as "10.5 MB kept to resume".
    auto keeping = [](Outcome outcome, QUAD kept) {
        outcome.bytes = kept;
        return outcome;
    };
    // Unfinished downloads are counted apart from done, so 2 done and 1 unfinished read as "2
    // files and 1 unfinished download".
    auto withUnfinished = [](Outcome outcome, LONG unfinished) {
        outcome.unfinished = unfinished;
        return outcome;
    };
    // The flag changes "Deleted" to "Moved ... to the trash" for files only. Unfinished downloads
    // are still reported as deleted, and with no files at all the sentence is the same as without
    // the flag.
    auto trashed = [](Outcome outcome) {
        outcome.trashed = true;
        return outcome;
    };
    Outcome compared;
    // The kind is left at its default, which gives the sentence with the counts. Four different
    // values make a swapped pair visible.
    compared.counts = ArchiveCounts{1, 2, 3, 4};
    // In the batches that end early on an error, the file that stopped them is itself one of the
    // failed, so "others failed" is failed minus one and "not tried" is total minus number. With 1
    // done, 2 failed, number 3 and total 76, that gives 1 other failed and 73 not tried. A part
    // that comes to zero is left out, as in the row that stops at 1,203 of 1,203.
    const WordsCase cases[] = {
        {compared, "Equal: 1, Obsolete: 2, New: 3, Changed: 4"},
        {make(OutcomeKind::NotCompared, "", "The server sent no index", 0, 0, 0, 0), "Mirror not compared: The server sent no index"},
        {make(OutcomeKind::Downloaded, "game/x.lha", "", 0, 0, 0, 0), "Downloaded: game/x.lha"},
        {make(OutcomeKind::Downloaded, "game/x.lha", "Not found on the server", 0, 0, 0, 0, 0),
         "Downloaded: game/x.lha (readme: Not found on the server)"},
        {make(OutcomeKind::Downloaded, "game/x.lha", "", 0, 0, 0, 0, -1), "Downloaded: game/x.lha (readme stopped)"},
        {make(OutcomeKind::ReadmeDownloaded, "game/x_lha.readme", "", 0, 0, 0, 0), "Downloaded readme: game/x_lha.readme"},
        {make(OutcomeKind::Stopped, "game/x.lha", "", 0, 0, 0, 0), "Stopped: game/x.lha, nothing kept"},
        {keeping(make(OutcomeKind::Stopped, "big/Huge.lha", "", 0, 0, 0, 0), 10'502'992),
         "Stopped: big/Huge.lha, 10.5 MB kept to resume"},
        {make(OutcomeKind::Failed, "game/x.lha", "Not found on the server", 0, 0, 0, 0),
         "Download of game/x.lha failed: Not found on the server"},
        {make(OutcomeKind::BatchDone, "", "", 0, 0, 0, 0), "Nothing to download"},
        {make(OutcomeKind::BatchDone, "", "", 1, 0, 0, 1), "Downloaded 1 of 1 file"},
        {make(OutcomeKind::BatchDone, "", "Not found on the server", 1500, 2, 0, 1502),
         "Downloaded 1,500 of 1,502 files; 2 failed: Not found on the server"},
        {make(OutcomeKind::BatchStopped, "game/x.lha", "", 2, 0, 3, 17), "Stopped at 3 of 17: game/x.lha, nothing kept; 2 downloaded"},
        {keeping(make(OutcomeKind::BatchStopped, "game/x.lha", "", 2, 0, 3, 17), 999),
         "Stopped at 3 of 17: game/x.lha, 999 bytes kept to resume; 2 downloaded"},
        {make(OutcomeKind::BatchDiskFull, "util/x.lha", "", 11, 1, 12, 76),
         "Disk full: stopped at 12 of 76: util/x.lha; 11 downloaded, 64 not tried"},
        {make(OutcomeKind::BatchDiskFull, "util/x.lha", "", 1, 2, 3, 76),
         "Disk full: stopped at 3 of 76: util/x.lha; 1 downloaded, 1 other failed, 73 not tried"},
        {make(OutcomeKind::BatchWriteProtected, "x.lha", "", 0, 4, 4, 9),
         "Write-protected: stopped at 4 of 9: x.lha; 0 downloaded, 3 others failed, 5 not tried"},
        {make(OutcomeKind::BatchServerSilent, "game/x.lha", "", 11, 1, 12, 500),
         "Stopped at 12 of 500: the server stopped answering; 11 downloaded, 488 not tried"},
        {make(OutcomeKind::BatchServerSilent, "game/x.lha", "", 1'200, 3, 1'203, 1'203),
         "Stopped at 1,203 of 1,203: the server stopped answering; 1,200 downloaded, 2 others failed"},
        {make(OutcomeKind::BatchServerRefused, "game/x.lha", "", 0, 1, 1, 1'000),
         "Stopped at 1 of 1,000: the server refused the connection; 0 downloaded, 999 not tried"},
        {make(OutcomeKind::Deleted, "", "", 0, 0, 0, 0), "No obsolete files"},
        {make(OutcomeKind::Deleted, "", "", 1, 0, 0, 0), "Deleted 1 file"},
        {withUnfinished(make(OutcomeKind::Deleted, "", "", 2, 0, 0, 0), 1), "Deleted 2 files and 1 unfinished download"},
        {withUnfinished(make(OutcomeKind::Deleted, "", "", 0, 0, 0, 0), 2), "Deleted 2 unfinished downloads"},
        {make(OutcomeKind::Deleted, "", "", 1234, 5, 0, 0), "Deleted 1,234 files; 5 could not be deleted"},
        {make(OutcomeKind::Deleted, "", "it is reached through a link", 1, 2, 0, 0),
         "Deleted 1 file; 2 could not be deleted: it is reached through a link"},
        {make(OutcomeKind::NotDeleted, "game/x.lha", "", 0, 0, 0, 0), "Could not delete game/x.lha"},
        {trashed(make(OutcomeKind::Deleted, "", "", 1, 0, 0, 0)), "Moved 1 file to the trash"},
        {trashed(withUnfinished(make(OutcomeKind::Deleted, "", "", 2, 0, 0, 0), 1)),
         "Moved 2 files to the trash and deleted 1 unfinished download"},
        {trashed(withUnfinished(make(OutcomeKind::Deleted, "", "", 0, 0, 0, 0), 2)), "Deleted 2 unfinished downloads"},
        {trashed(make(OutcomeKind::Deleted, "", "no trash lies on its file system", 3, 1, 0, 0)),
         "Moved 3 files to the trash; 1 could not be moved: no trash lies on its file system"},
        {trashed(make(OutcomeKind::FileDeleted, "game/x.lha", "", 0, 0, 0, 0)), "Moved to the trash: game/x.lha"},
        {trashed(make(OutcomeKind::NotDeleted, "game/x.lha", "it is no longer there", 0, 0, 0, 0)),
         "Could not move game/x.lha to the trash: it is no longer there"},
        {make(OutcomeKind::NotDeleted, "game2/x.lha", "it is reached through a link", 0, 0, 0, 0),
         "Could not delete game2/x.lha: it is reached through a link"},
        {make(OutcomeKind::NothingDeleted, "", "", 0, 0, 0, 0),
         "Nothing deleted: the mirror was not compared with the server's index"},
        {make(OutcomeKind::Opened, "game/x.lha", "", 0, 0, 0, 0), "Opened: game/x.lha"},
        {make(OutcomeKind::OpenFailed, "game/x.lha", "the file is not there", 0, 0, 0, 0),
         "Could not open game/x.lha: the file is not there"},
        {make(OutcomeKind::NoMatches, "", "", 0, 0, 0, 0), "No matches"},
        {make(OutcomeKind::MirrorInUse, "/home/me/mirror/", "", 0, 0, 0, 0),
         "The mirror /home/me/mirror/ is in use by another RavelportGUI"},
    };
    // EXPECT_EQ carries on after a mismatch, so one run shows every sentence that differs.
    for (const WordsCase& c : cases) EXPECT_EQ(outcomeText(c.outcome), c.text);
}

TEST(OutcomeWordsTest, NumbersAndSizesReadAsAPersonWritesThem) {
    // The rows sit on either side of the first comma, then cover a negative number, whose sign
    // must not be counted as a digit, and the largest signed 64-bit value.
    const std::pair<QUAD, const char*> numbers[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"},
                                                    {-1234, "-1,234"}, {9223372036854775807LL, "9,223,372,036,854,775,807"}};
    for (const auto& [value, text] : numbers) EXPECT_EQ(groupedNumber(value), text);
    // Units step by 1,000, and the unit is chosen after rounding: 999,949 gives 999.9 KB, while
    // 999,950 would round to 1000.0 KB and so becomes 1.0 MB. 4,294,967,396 is 2^32 + 100, which
    // would read as 100 bytes if cut to 32 bits. The last row leaves no room to add a rounding
    // half before dividing.
    const std::pair<QUAD, const char*> sizes[] = {{0, "0 bytes"},          {1, "1 byte"},          {999, "999 bytes"},
                                                  {1000, "1.0 KB"},        {5900, "5.9 KB"},       {999949, "999.9 KB"},
                                                  {999950, "1.0 MB"},      {5600000000LL, "5.6 GB"},
                                                  {4294967396LL, "4.3 GB"}, {9223372036854775807LL, "9.2 EB"}};
    for (const auto& [value, text] : sizes) EXPECT_EQ(byteSizeText(value), text);
}

TEST(OutcomeWordsTest, ARefreshByTheSavedIndexSaysOfWhenAndWhy) {
    // Days since 1 January 1978, minutes past midnight.
    const struct {
        // Day 0 is 1 January 1978 itself. Day 8094 is 22 years of 365 days, 5 leap days and 59
        // days into 2000, which lands on 29 February. Days 17896 and 17897 straddle a year's end.
        LONG days;
        LONG minute;
        const char* text;
    } dates[] = {{0, 0, "1 Jan 1978, 00:00"},     {8094, 61, "29 Feb 2000, 01:01"},
                 {17894, 14 * 60 + 2, "29 Dec 2026, 14:02"}, {17896, 23 * 60 + 59, "31 Dec 2026, 23:59"},
                 {17897, 0, "1 Jan 2027, 00:00"}};
    for (const auto& date : dates) {
        struct DateStamp stamp;
        stamp.ds_Days = date.days;
        stamp.ds_Minute = date.minute;
        EXPECT_EQ(dateTimeText(stamp), date.text);
    }
    // The saved index still gives a comparison, yet the outcome counts as a setback because the
    // server's current index was not used.
    Outcome outcome;
    outcome.kind = OutcomeKind::ComparedWithSaved;
    outcome.indexDate.ds_Days = 17894;
    outcome.indexDate.ds_Minute = 14 * 60 + 2;
    outcome.reason = "the server could not be reached";
    EXPECT_EQ(outcomeText(outcome), "Compared with the index of 29 Dec 2026, 14:02: the server could not be reached");
    EXPECT_TRUE(outcomeIsSetback(outcome));
    // The date and reason stay set from before, and this kind's sentence must leave both out.
    outcome.kind = OutcomeKind::NothingDeletedOldIndex;
    EXPECT_EQ(outcomeText(outcome), "Nothing deleted: the index was not fetched now");
}

// Records every progress report and answers stop at one of them.
struct ProgressRecorder : Reporter {
    // The pairs of done and total in the order they arrived, which the test compares as a whole.
    std::vector<std::pair<QUAD, QUAD>> calls;
    size_t stopAt = 0;  // 1-based; 0 never
    void showStatus(const std::string&) override {}
    // The call is stored before the count is compared, so stopAt = 1 stops the very first report.
    // The size is at least 1 here, which is why 0 never matches.
    bool showProgress(QUAD done, QUAD total) override {
        calls.emplace_back(done, total);
        return calls.size() == stopAt;
    }
    void showOutcome(const Outcome&) override {}
    void fileOutcome(const Outcome&) override {}
    void entryChanged(RepoEntry&) override {}
    void releasingEntries() override {}
    void treeChanged() override {}
};

// The calls share one app and recorder, so each step builds on the fields set before it, and the
// expected list at the end follows the order of the calls.
TEST(TransferProgressTest, ATransferFillsItsShareOfTheActionsGauge) {
    AppContext app;
    ProgressRecorder recorder;
    app.reporter = &recorder;

    // Alone: its own size, a longer body filling it no further, the end call filling it.
    app.sizeHint = 1000;
    // A total of -1 means the transfer does not know its size, so sizeHint stands in and the gauge
    // gets 400 of 1000.
    EXPECT_EQ(reportTransferProgress(&app, 400, -1), 0);
    // 5000 bytes against a hint of 1000 are capped at 1000, so a wrong hint cannot push the gauge
    // past its end.
    EXPECT_EQ(reportTransferProgress(&app, 5000, -1), 0);
    // A known total is scaled to the hint: 100 of 100 becomes 1000 of 1000.
    EXPECT_EQ(reportTransferProgress(&app, 100, 100), 0);
    // The third file of a batch of 10,000 bytes, after 3,000 bytes of earlier files.
    app.action = ActionProgress{3000, 10000};
    app.sizeHint = 2000;
    // The earlier files' bytes are added to this one's: 3000 + 500 of 10000.
    EXPECT_EQ(reportTransferProgress(&app, 500, -1), 0);
    // Half of the known total fills half of this file's 2000-byte share, so the gauge shows 3000 +
    // 1000 = 4000.
    EXPECT_EQ(reportTransferProgress(&app, 50, 100), 0);
    // Sizes beyond 32 bits go through unchanged.
    app.action = ActionProgress{};
    app.sizeHint = 6000000000LL;
    // Five calls are recorded by now, so the sixth, which comes next, is the one answered with
    // stop.
    recorder.stopAt = recorder.calls.size() + 1;
    // The reporter's stop comes back as 1, where the earlier calls returned 0 to carry on.
    EXPECT_EQ(reportTransferProgress(&app, 5000000000LL, -1), 1);
    const std::vector<std::pair<QUAD, QUAD>> expected = {{400, 1000},  {1000, 1000}, {1000, 1000},
                                                         {3500, 10000}, {4000, 10000}, {5000000000LL, 6000000000LL}};
    EXPECT_EQ(recorder.calls, expected);
}

}  // namespace
