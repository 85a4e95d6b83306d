// The saved index and its validator file: each written as a fresh file, made durable, and renamed over the old.
//
// The validator file holds four lines, "etag <value>", "last-modified <value>", "size <bytes>" and
// "date <days> <minute> <tick>": the validators hold only while the index has that size and date.
#include "repository/saved_index.h"

#include <algorithm>
#include <string>

#include "platform/dos/owned_lock.h"
#include "repository/partial_file.h"

namespace {

// The validator file is a few short lines; anything longer is not one of the program's.
constexpr LONG MAX_VALIDATOR_FILE_BYTES = 4096;
// Write takes 32-bit lengths.
constexpr std::size_t WRITE_PIECE_BYTES = std::size_t{1} << 30;


std::string dateText(const struct DateStamp& date) {
    return std::to_string(date.ds_Days) + " " + std::to_string(date.ds_Minute) + " " + std::to_string(date.ds_Tick);
}

// The value of the line that begins with key and a blank, or none.
std::optional<std::string> lineValue(std::string_view text, std::string_view key) {
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ' ')
            return std::string(line.substr(key.size() + 1));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return std::nullopt;
}

std::string readSmallFile(const std::string& path) {
    FileHandle* file = Open(path.c_str(), MODE_OLDFILE);
    if (!file) return std::string();
    std::string text(static_cast<std::size_t>(MAX_VALIDATOR_FILE_BYTES), '\0');
    const LONG got = Read(file, text.data(), MAX_VALIDATOR_FILE_BYTES);
    Close(file);
    if (got <= 0 || got == MAX_VALIDATOR_FILE_BYTES) return std::string();
    text.resize(static_cast<std::size_t>(got));
    return text;
}

// The plain file at path: its size and date; false when there is none (a link is not followed).
bool examinePlainFile(const std::string& path, QUAD& size, struct DateStamp& date) {
    FileLock* lock = LockNoLink(path.c_str(), ACCESS_READ);
    if (!lock) return false;
    FileInfoBlock info;
    const bool plain = Examine(lock, &info) && info.fib_DirEntryType == ST_FILE;
    UnLock(lock);
    size = info.fib_Size;
    date = info.fib_Date;
    return plain;
}

// Writes text to a file made afresh at temporary in directory (whatever held the name goes, a
// link itself and never what it leads to), makes it durable and renames it to name.
bool replaceFile(FileLock* directory, const std::string& temporary, const std::string& name, std::string_view text) {
    FileHandle* file = OpenIn(directory, temporary.c_str(), MODE_NEWFILE);
    if (!file) return false;
    bool written = true;
    for (std::string_view rest = text; written && !rest.empty();) {
        const std::size_t piece = std::min(rest.size(), WRITE_PIECE_BYTES);
        written = Write(file, rest.data(), static_cast<LONG>(piece)) == static_cast<LONG>(piece);
        rest.remove_prefix(piece);
    }
    const bool durable = written && SyncFile(file);
    const LONG reason = durable ? 0 : IoErr();
    const bool closed = Close(file);
    if (durable && closed && RenameIn(directory, temporary.c_str(), name.c_str())) return true;
    const LONG failure = reason != 0 ? reason : IoErr();
    DeleteFileIn(directory, temporary.c_str());
    SetIoErr(failure);
    return false;
}

}  // namespace

std::optional<SavedIndex> findSavedIndex(const std::string& mirrorPath) {
    SavedIndex saved;
    if (!examinePlainFile(mirrorPath + savedIndexName, saved.size, saved.date)) return std::nullopt;
    const std::string validators = readSmallFile(mirrorPath + savedIndexValidatorName);
    // Validators of another file, or of this name before it was written over, would claim it current.
    if (lineValue(validators, "size") != std::to_string(saved.size) || lineValue(validators, "date") != dateText(saved.date))
        return saved;
    saved.etag = lineValue(validators, "etag").value_or("");
    saved.lastModified = lineValue(validators, "last-modified").value_or("");
    return saved;
}

bool saveIndex(const std::string& mirrorPath, std::string_view text, const std::string& etag,
               const std::string& lastModified) {
    const OwnedLock mirror(Lock(mirrorPath.c_str(), ACCESS_READ));
    if (!mirror) return false;
    if (!replaceFile(mirror.get(), partialFileName(savedIndexName), savedIndexName, text)) return false;
    QUAD size = 0;
    struct DateStamp date;
    // Without validators for the new file the old ones must go: they name the old one.
    if (!examinePlainFile(mirrorPath + savedIndexName, size, date) || (etag.empty() && lastModified.empty()) ||
        etag.find('\n') != std::string::npos || lastModified.find('\n') != std::string::npos) {
        DeleteFileIn(mirror.get(), savedIndexValidatorName);
        return true;
    }
    const std::string validators = "etag " + etag + "\nlast-modified " + lastModified + "\nsize " +
                                   std::to_string(size) + "\ndate " + dateText(date) + "\n";
    if (!replaceFile(mirror.get(), partialFileName(savedIndexValidatorName), savedIndexValidatorName, validators))
        DeleteFileIn(mirror.get(), savedIndexValidatorName);
    return true;
}
