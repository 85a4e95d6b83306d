// How an action of the program ended, as a plain record, and the one place that puts it into words.
#pragma once

#include <string>

#include "app/archive_counts.h"

enum class OutcomeKind {
    Compared,           // a refresh merged a whole index: counts; reason: why it could not be saved, if it could not
    ComparedWithSaved,  // a refresh merged the index saved at indexDate, since it could not fetch one: reason, counts
    NotCompared,        // a refresh could not compare the mirror: reason
    Downloaded,         // path; readme: how its readme's transfer ended, reason: why it failed
    ReadmeDownloaded,   // path of the readme
    Stopped,            // path: the person stopped its transfer; bytes: kept to resume it
    Failed,             // path, reason
    BatchDone,          // done of total downloaded, failed of them not; reason: the last failure
    BatchStopped,       // stopped at number of total, path (bytes of it kept to resume); done downloaded before
    BatchDiskFull,      // the disk filled at number of total, path: the batch ended there; done
                        // downloaded before, failed of them not (this one too)
    BatchWriteProtected,  // as BatchDiskFull, for a directory or disk that takes no writes
    BatchServerSilent,    // as BatchDiskFull, for a server that stopped answering (a timeout or a stall)
    BatchServerRefused,   // as BatchDiskFull, for a server that refused the connection
    Deleted,            // done files deleted (trashed: moved to the trash), failed not, unfinished
                        // stale partial files deleted with them; reason: the last failure's, when it has words
    FileDeleted,        // path (trashed: moved to the trash)
    NotDeleted,         // path, reason (may be empty): the file system refused
    NothingDeleted,     // the mirror was not compared with an index
    NothingDeletedOldIndex,  // the mirror was compared with a saved index only, not with one fetched now
    Opened,             // path handed to the opener
    OpenFailed,         // path, reason
    NoMatches,          // a search found nothing
    MirrorInUse,        // path: the mirror directory, which another program is changing; nothing was done
};

struct Outcome {
    OutcomeKind kind = OutcomeKind::Compared;
    std::string path;     // the entry's path in the mirror, "game/x.lha"
    std::string reason;   // why it failed, in the person's words
    LONG done = 0;
    LONG failed = 0;
    LONG number = 0;      // the place in the batch of the file it stopped at
    LONG total = 0;
    LONG unfinished = 0;  // unfinished downloads deleted with the obsolete files
    LONG readme = 1;      // the readme's transfer: 1 done, 0 failed, -1 stopped
    QUAD bytes = 0;       // of the file downloaded, those that arrived; of one deleted, its size; of a
                          // stopped one, those kept to resume it
    bool compared = true; // of a batch: the tree it ran over was compared with the index
    struct DateStamp indexDate;  // of ComparedWithSaved: when the saved index was fetched, local time
    bool trashed = false; // of a deletion: the files went to the trash, not for good
    ArchiveCounts counts;
};

// Why a refresh could not compare the mirror with the index, when no transfer failed.
enum class IndexProblem {
    NoMirrorPath,
    Stopped,
    ScanStopped,   // the person stopped the reading of the mirror
    MergeStopped,  // the person stopped the comparison with the index
    Unreadable,  // the index file arrived but could not be read back
};
std::string indexProblemText(IndexProblem problem);

// Why the opener could not open a file: it could not be started, or it ended with returnCode
// (-1: it was ended by a signal).
std::string openerNotStartedText();
std::string openerFailureText(LONG returnCode);

// "The mirror /path/ is in use by another RavelportGUI": why a command changed nothing.
std::string mirrorInUseText(const std::string& mirrorPath);

// Why a file of the mirror could not be deleted, from the IoErr of the delete; empty when the
// file system gave no reason worth a word.
std::string deleteFailureText(LONG ioError);

// Why no trash can take the files of the mirror, from the IoErr of FindTrash; empty when the file
// system gave no reason worth a word.
std::string noTrashText(LONG ioError);

// True for the outcomes that leave nothing new in place (a stop, a failure).
bool outcomeIsSetback(const Outcome& outcome);
// The sentence for the status line and the command line.
std::string outcomeText(const Outcome& outcome);

// "29 Dec 2026, 14:02": a local date and time to the minute.
std::string dateTimeText(const struct DateStamp& date);

// "1,234": a count with its thousands grouped.
std::string groupedNumber(QUAD value);
// "5.6 GB", "12.0 KB", "340 bytes": a size in decimal units.
std::string byteSizeText(QUAD bytes);
// "1 file", "2 files".
std::string fileCountText(QUAD files);
// "1 unfinished download", "2 unfinished downloads".
std::string unfinishedCountText(QUAD downloads);
