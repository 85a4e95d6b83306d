// The words for each way an action can end.
#include "app/outcome.h"

#include <cstdio>

namespace {

// Turns the plain record of how an action ended into one English sentence, and supplies the
// wording of counts, sizes and dates it is built from. outcomeText is the centre: it switches on
// the kind, reads the fields that kind uses, and hands batches and deletions to their own
// builders. The index, opener and deletion problem texts are lower-case fragments, fit to follow a
// colon as an Outcome's reason. No state is kept between calls, so they may come in any order.
std::string countsText(const ArchiveCounts& counts) {
    char text[96];
    // The fixed words take 37 characters and four 32-bit numbers at most 44, so the 96 bytes
    // suffice. The casts give %d the int it requires.
    std::snprintf(text, sizeof text, "Equal: %d, Obsolete: %d, New: %d, Changed: %d", static_cast<int>(counts.equal),
                  static_cast<int>(counts.obsolete), static_cast<int>(counts.fresh), static_cast<int>(counts.changed));
    return text;
}

std::string number(LONG value) { return groupedNumber(value); }

// What a stopped transfer left beside its target, whose earlier file it never touched.
std::string keptText(QUAD keptToResume) {
    return keptToResume > 0 ? byteSizeText(keptToResume) + " kept to resume" : "nothing kept";
}

constexpr char NOT_COMPARED[] = "the mirror was not compared with the server's index";

std::string batchDoneText(const Outcome& outcome) {
    // Without a comparison nothing is New or Changed, which is no sign that the mirror is up to date.
    if (outcome.total == 0) return outcome.compared ? "Nothing to download" : std::string("Nothing to download: ") + NOT_COMPARED;
    std::string text = "Downloaded " + number(outcome.done) + " of " + fileCountText(outcome.total);
    if (outcome.failed > 0) text += "; " + number(outcome.failed) + " failed: " + outcome.reason;
    return text;
}

// "; 11 downloaded, 2 others failed, 64 not tried": what a batch that ended at a file did, and left.
std::string haltedCountsText(const Outcome& outcome) {
    std::string text = "; " + number(outcome.done) + " downloaded";
    // failed includes the file that ended the batch, so one is taken off. With number 12, total
    // 76, done 9 and failed 3 the text is "; 9 downloaded, 2 others failed, 64 not tried".
    if (outcome.failed > 1) text += ", " + number(outcome.failed - 1) + (outcome.failed == 2 ? " other" : " others") + " failed";
    // number is the place of the file it stopped at, which counts as tried; a batch that ended at
    // its last file leaves this part out.
    if (outcome.total > outcome.number) text += ", " + number(outcome.total - outcome.number) + " not tried";
    return text;
}

// "Disk full: stopped at 12 of 76: util/x.lha; 11 downloaded, 2 others failed, 64 not tried".
std::string batchHaltedText(const char* cause, const Outcome& outcome) {
    return std::string(cause) + ": stopped at " + number(outcome.number) + " of " + number(outcome.total) + ": " +
           outcome.path + haltedCountsText(outcome);
}

// "Stopped at 12 of 500: the server stopped answering; 11 downloaded, 488 not tried".
std::string serverHaltedText(const char* cause, const Outcome& outcome) {
    // The cause follows the place here, and the path is left out, unlike in batchHaltedText.
    return "Stopped at " + number(outcome.number) + " of " + number(outcome.total) + ": " + cause +
           haltedCountsText(outcome);
}

std::string deletedText(const Outcome& outcome) {
    if (outcome.done == 0 && outcome.failed == 0 && outcome.unfinished == 0) return "No obsolete files";
    // trashed alone is not enough: unfinished downloads are deleted even then, so a run that took
    // only those must say "Deleted".
    const bool moved = outcome.trashed && outcome.done > 0;
    std::string text = moved ? "Moved " : "Deleted ";
    // The file count is dropped when only unfinished downloads went. When every file failed it
    // stays, as in "Deleted 0 files; 3 could not be moved".
    if (outcome.done > 0 || outcome.unfinished == 0) text += fileCountText(outcome.done);
    if (moved) text += " to the trash";
    // Two verbs are needed when the files were moved: "Moved 60 files to the trash and deleted 2
    // unfinished downloads".
    if (outcome.done > 0 && outcome.unfinished > 0) text += moved ? " and deleted " : " and ";
    if (outcome.unfinished > 0) text += unfinishedCountText(outcome.unfinished);
    if (outcome.failed > 0) text += "; " + number(outcome.failed) + (outcome.trashed ? " could not be moved" : " could not be deleted");
    if (outcome.failed > 0 && !outcome.reason.empty()) text += ": " + outcome.reason;
    return text;
}

}  // namespace

std::string indexProblemText(IndexProblem problem) {
    switch (problem) {
    case IndexProblem::NoMirrorPath: return "no mirror directory is set";
    case IndexProblem::Stopped: return "the index download was stopped";
    case IndexProblem::ScanStopped: return "the reading of the mirror directory was stopped";
    case IndexProblem::MergeStopped: return "the comparison with the index was stopped";
    case IndexProblem::Unreadable: return "the index file could not be read";
    }
    return std::string();
}

std::string openerNotStartedText() { return "the opener could not be started"; }

std::string openerFailureText(LONG returnCode) {
    // The desktop opener's exit codes: 2 a file that is not there, anything else no program for it.
    if (returnCode == -1) return "the opener was ended before it opened it";
    if (returnCode == 2) return "the file is not there";
    // Every code but -1 and 2 ends here, 0 included, so this text suits only a call made after a
    // failure.
    return "no program opens this kind of file";
}

std::string mirrorInUseText(const std::string& mirrorPath) {
    return "The mirror " + mirrorPath + " is in use by another RavelportGUI";
}

std::string deleteFailureText(LONG ioError) {
    switch (ioError) {
    // The file a link leads to may be one the index still lists under its own path.
    case ERROR_IS_SOFT_LINK: return "it is reached through a link";
    case ERROR_OBJECT_NOT_FOUND:
    case ERROR_DIR_NOT_FOUND: return "it is no longer there";
    case ERROR_WRITE_PROTECTED:
    case ERROR_DISK_WRITE_PROTECTED: return "its directory is write-protected";
    case ERROR_RENAME_ACROSS_DEVICES: return "no trash lies on its file system";
    // Callers must expect an empty reason; outcomeText then leaves out the colon for NotDeleted.
    default: return std::string();
    }
}

std::string noTrashText(LONG ioError) {
    switch (ioError) {
    case ERROR_OBJECT_WRONG_TYPE: return "something that is no trash directory holds the trash's place";
    case ERROR_WRITE_PROTECTED:
    case ERROR_DISK_WRITE_PROTECTED: return "the trash cannot be written";
    case ERROR_DISK_FULL: return "the disk is full";
    default: return std::string();
    }
}

bool outcomeIsSetback(const Outcome& outcome) {
    // A kind that is not listed counts as no setback, so a new failing kind must be added here.
    // BatchDone is not listed, even when some of its files failed.
    switch (outcome.kind) {
    case OutcomeKind::NotCompared:
    case OutcomeKind::ComparedWithSaved:
    case OutcomeKind::Stopped:
    case OutcomeKind::Failed:
    case OutcomeKind::BatchStopped:
    case OutcomeKind::BatchDiskFull:
    case OutcomeKind::BatchWriteProtected:
    case OutcomeKind::BatchServerSilent:
    case OutcomeKind::BatchServerRefused:
    case OutcomeKind::OpenFailed:
    case OutcomeKind::NotDeleted:
    case OutcomeKind::MirrorInUse:
        return true;
    default:
        return false;
    }
}

std::string outcomeText(const Outcome& outcome) {
    switch (outcome.kind) {
    case OutcomeKind::Compared:
        if (!outcome.reason.empty()) return countsText(outcome.counts) + "; the index was not saved: " + outcome.reason;
        return countsText(outcome.counts);
    case OutcomeKind::NotCompared:
        return "Mirror not compared: " + outcome.reason;
    case OutcomeKind::ComparedWithSaved:
        return "Compared with the index of " + dateTimeText(outcome.indexDate) + ": " + outcome.reason;
    case OutcomeKind::Downloaded:
        // An Outcome starts with readme at 1, so a record that never sets it reads as a plain
        // success.
        if (outcome.readme == 1) return "Downloaded: " + outcome.path;
        if (outcome.readme == -1) return "Downloaded: " + outcome.path + " (readme stopped)";
        return "Downloaded: " + outcome.path + " (readme: " + outcome.reason + ")";
    case OutcomeKind::ReadmeDownloaded:
        return "Downloaded readme: " + outcome.path;
    case OutcomeKind::Stopped:
        return "Stopped: " + outcome.path + ", " + keptText(outcome.bytes);
    case OutcomeKind::Failed:
        return "Download of " + outcome.path + " failed: " + outcome.reason;
    case OutcomeKind::BatchDone:
        return batchDoneText(outcome);
    case OutcomeKind::BatchStopped:
        return "Stopped at " + number(outcome.number) + " of " + number(outcome.total) + ": " + outcome.path + ", " +
               keptText(outcome.bytes) + "; " + number(outcome.done) + " downloaded";
    case OutcomeKind::BatchDiskFull:
        return batchHaltedText("Disk full", outcome);
    case OutcomeKind::BatchWriteProtected:
        return batchHaltedText("Write-protected", outcome);
    case OutcomeKind::BatchServerSilent:
        return serverHaltedText("the server stopped answering", outcome);
    case OutcomeKind::BatchServerRefused:
        return serverHaltedText("the server refused the connection", outcome);
    case OutcomeKind::Deleted:
        return deletedText(outcome);
    case OutcomeKind::FileDeleted:
        // The parentheses matter: + binds tighter than ?:, so without them the path would join the
        // second text only.
        return (outcome.trashed ? "Moved to the trash: " : "Deleted: ") + outcome.path;
    case OutcomeKind::NotDeleted:
        return (outcome.trashed ? "Could not move " + outcome.path + " to the trash" : "Could not delete " + outcome.path) +
               (outcome.reason.empty() ? "" : ": " + outcome.reason);
    case OutcomeKind::NothingDeleted:
        return std::string("Nothing deleted: ") + NOT_COMPARED;
    case OutcomeKind::NothingDeletedOldIndex:
        return "Nothing deleted: the index was not fetched now";
    case OutcomeKind::Opened:
        return "Opened: " + outcome.path;
    case OutcomeKind::OpenFailed:
        return "Could not open " + outcome.path + ": " + outcome.reason;
    case OutcomeKind::NoMatches:
        return "No matches";
    case OutcomeKind::MirrorInUse:
        return mirrorInUseText(outcome.path);
    }
    return std::string();
}

std::string dateTimeText(const struct DateStamp& date) {
    // Days since 1 January 1978 to a civil date (proleptic Gregorian), counted from 1 March 0000.
    const long long days = date.ds_Days + 2922LL + 719468LL;
    // The Gregorian calendar repeats every 400 years, or 146097 days. The division truncates
    // towards zero, so days must not be negative.
    const long long era = days / 146097;
    const long long dayOfEra = days - era * 146097;
    // The corrections take out the leap days before dividing by 365; without them the last days of
    // a cycle would slip into the next year.
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months from March on follow a pattern of 153 days in five months. Starting in March puts the
    // leap day at the year's end, where it shifts no other month.
    const long long shiftedMonth = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const long long month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    // January and February close the shifted year, so they belong to the next civil one.
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    static const char* const monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[48];
    // ds_Minute counts from midnight: 842 gives 14:02.
    std::snprintf(text, sizeof text, "%lld %s %lld, %02d:%02d", day, monthNames[month - 1], year,
                  static_cast<int>(date.ds_Minute / 60), static_cast<int>(date.ds_Minute % 60));
    return text;
}

std::string groupedNumber(QUAD value) {
    const bool negative = value < 0;
    std::string digits = std::to_string(value);
    // The sign is taken off the text, since -123 would otherwise become "-,123". Negating the
    // number instead would overflow for the lowest QUAD.
    if (negative) digits.erase(0, 1);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the digits left are a multiple of three: 1234567 gets one before i =
        // 1 and i = 4. The first test keeps 123 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return negative ? "-" + grouped : grouped;
}

std::string byteSizeText(QUAD bytes) {
    if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    // 999.95 would print as 1000.0 of the smaller unit.
    while (value >= 999.95 && unit + 1 < std::size(units)) {
        value /= 1000.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::string fileCountText(QUAD files) { return groupedNumber(files) + (files == 1 ? " file" : " files"); }

std::string unfinishedCountText(QUAD downloads) {
    return groupedNumber(downloads) + (downloads == 1 ? " unfinished download" : " unfinished downloads");
}
