// The info file of a partial download, and the sweep of stale partial files.
//
// Grammar of the info file, every line ending in LF, at most maxInfoBytes in all:
//   "RavelportGUI partial 1" LF  "request " target LF  "validator " value LF  "length " 1*DIGIT LF
// where target and value hold no control byte.
#include "http/partial_download.h"

#include <string_view>
#include <unordered_set>
#include <vector>

#include "http/header_list.h"
#include "repository/mirror_guard.h"
#include "repository/partial_file.h"
#include "repository/repo_tree.h"

namespace {

// Keeps the note that lets an interrupted download be resumed, and clears away partial files whose
// download is no longer wanted. writePartialInfo and readPartialInfo mirror each other: both hold
// to the same size limit, the same ban on control bytes and a length above zero, and the reader
// takes the lines back in the order they were written. The sweep works apart from them:
// findStalePartials compares a directory with the entries of one level, and deleteStalePartials
// deletes what that list names and totals the downloads among it.
constexpr std::string_view magicLine = "RavelportGUI partial 1";
// A request line and a validator are far shorter; anything longer is not our file.
constexpr LONG maxInfoBytes = 16 * 1024;

bool holdsNoControlByte(std::string_view text) {
    // Taken as unsigned, so bytes from 0x80 up pass; as a signed char they would be negative and
    // fail the test against 0x20.
    for (unsigned char byte : text) {
        if (byte < 0x20 || byte == 0x7f) return false;
    }
    return true;
}

// The value behind "key " on the next line of text, which is consumed; none when the line differs.
std::optional<std::string_view> takeField(std::string_view& text, std::string_view key) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(0, end);
    // The line is consumed before it is checked, so a mismatch cannot be retried under another
    // key; the reader gives up on any missing field anyway.
    text.remove_prefix(end + 1);
    // The size test comes first because it keeps line[key.size()] in range. For "length 500" the
    // key takes 6 bytes, index 6 is the blank and the value is "500".
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ') return std::nullopt;
    const std::string_view value = line.substr(key.size() + 1);
    if (value.empty() || !holdsNoControlByte(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<PartialInfo> readPartialInfo(FileLock* directory, std::string_view targetName) {
    FileHandle* file = OpenIn(directory, partialInfoName(targetName).c_str(), MODE_OLDFILE);
    if (!file) return std::nullopt;
    // One byte more than the limit is asked for, so that a file that is too long shows itself as
    // got == maxInfoBytes + 1 instead of passing as a cut-off text.
    std::string bytes(static_cast<size_t>(maxInfoBytes) + 1, '\0');
    const LONG got = Read(file, bytes.data(), maxInfoBytes + 1);
    Close(file);
    if (got <= 0 || got > maxInfoBytes) return std::nullopt;
    std::string_view text(bytes.data(), static_cast<size_t>(got));
    if (text.substr(0, magicLine.size() + 1) != std::string(magicLine) + "\n") return std::nullopt;
    text.remove_prefix(magicLine.size() + 1);
    // Each call consumes a line, so these three must stay in the order of the file. The views
    // point into bytes, and PartialInfo copies them into strings before it goes.
    const auto request = takeField(text, "request");
    const auto validator = takeField(text, "validator");
    const auto length = takeField(text, "length");
    if (!request || !validator || !length || !text.empty()) return std::nullopt;
    PartialInfo info{std::string(*request), std::string(*validator), parseContentLength(*length)};
    // The digit test holds the line to the grammar whatever else parseContentLength may take.
    if (info.length <= 0 || length->find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    return info;
}

bool writePartialInfo(FileLock* directory, std::string_view targetName, const PartialInfo& info) {
    // An LF inside a value would start a line of its own and break the fixed order the reader
    // relies on.
    if (!holdsNoControlByte(info.request) || !holdsNoControlByte(info.validator) || info.request.empty() ||
        info.validator.empty() || info.length <= 0)
        return false;
    const std::string text = std::string(magicLine) + "\nrequest " + info.request + "\nvalidator " + info.validator +
                             "\nlength " + std::to_string(info.length) + "\n";
    if (text.size() > static_cast<size_t>(maxInfoBytes)) return false;
    const std::string temporary = partialTempName(targetName);
    FileHandle* file = OpenIn(directory, temporary.c_str(), MODE_NEWFILE);
    if (!file) return false;
    // Synced before the rename below, so the final name is not given to contents that may not have
    // reached the disk. A short write skips the sync.
    const bool written = Write(file, text.data(), static_cast<LONG>(text.size())) == static_cast<LONG>(text.size()) &&
                         SyncFile(file);
    // Closed in a statement of its own, so that a failed write still releases the file before the
    // temporary one is deleted.
    const bool closed = Close(file);
    if (written && closed && RenameIn(directory, temporary.c_str(), partialInfoName(targetName).c_str())) return true;
    DeleteFileIn(directory, temporary.c_str());
    return false;
}

std::vector<StalePartial> findStalePartials(const std::string& mirrorPath, const std::string& directoryPath,
                                            const RepoDir& level) {
    std::unordered_set<std::string> kept;
    for (const RepoEntry* entry = level.first; entry; entry = entry->next) {
        // Only entries that still have something to fetch protect their partial files; an Equal or
        // Obsolete one leaves its files to the sweep.
        if (entry->kind != EntryKind::File || entry->status == EntryStatus::Obsolete || entry->status == EntryStatus::Equal)
            continue;
        kept.insert(partialFileName(entry->name));
        kept.insert(partialInfoName(entry->name));
    }
    std::vector<StalePartial> stale;
    // The two paths are joined as they stand, so any separator between them must already be in one
    // of them.
    FileLock* directory = Lock((mirrorPath + directoryPath).c_str(), ACCESS_READ);
    if (!directory) return stale;
    FileInfoBlock info;
    if (Examine(directory, &info) && info.fib_DirEntryType > 0) {
        while (ExNext(directory, &info)) {
            const std::string name = info.fib_FileName;
            if (info.fib_DirEntryType > 0 || !isPartialFileName(name) || kept.count(name)) continue;
            const bool isDownload = isPartialDownloadName(name);
            // Only a plain file's size counts; a link under a partial download's name is listed
            // with 0 bytes.
            stale.push_back({name, isDownload, isDownload && info.fib_DirEntryType == ST_FILE ? info.fib_Size : 0});
        }
    }
    UnLock(directory);
    return stale;
}

UnfinishedDownloads deleteStalePartials(const std::string& mirrorPath, const std::string& directoryPath,
                                        const RepoDir& level) {
    UnfinishedDownloads deleted;
    // The list is complete and its directory lock released before the first deletion, so no entry
    // vanishes during the ExNext scan. A file that could not be deleted is left out of the totals.
    for (const StalePartial& partial : findStalePartials(mirrorPath, directoryPath, level))
        if (deleteInsideMirror(mirrorPath.c_str(), directoryPath, partial.name)) deleted.add(partial);
    return deleted;
}
