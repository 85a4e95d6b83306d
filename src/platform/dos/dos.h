// The DOS services the program calls, emulated on POSIX with their platform names: files, locks
// and directories, the date, Delay, commands, patterns and the console.
#pragma once

#include <cstddef>
#include <string>

#include "platform/exec/exec.h"

// ---- Files, locks and directories ------------------------------------------------------------

struct FileHandle;  // an open file, or the console
struct FileLock;    // a lock on a file or directory

constexpr LONG MODE_READWRITE = 1004; // open a file for reading and writing, creating it when missing
constexpr LONG MODE_OLDFILE = 1005;   // open an existing file for reading
constexpr LONG MODE_NEWFILE = 1006;   // create a file, or empty an existing one, for writing
constexpr LONG SHARED_LOCK = -2;
constexpr LONG ACCESS_READ = SHARED_LOCK;
constexpr LONG EXCLUSIVE_LOCK = -1;
constexpr LONG ACCESS_WRITE = EXCLUSIVE_LOCK;
constexpr ULONG DOS_FIB = 2;

struct DateStamp {
    LONG ds_Days = 0;    // days since 1 January 1978
    LONG ds_Minute = 0;  // minutes past midnight
    LONG ds_Tick = 0;    // ticks (1/50 s) past the minute
};

constexpr LONG TICKS_PER_SECOND = 50;

// fib_DirEntryType: below 0 a file, above 0 a directory, 0 an entry that is neither or cannot be examined.
constexpr LONG ST_FILE = -3;
constexpr LONG ST_USERDIR = 2;
constexpr LONG ST_ROOT = 1;
constexpr LONG ST_LINKDIR = 4;    // a directory entry that is a link, examined as the directory it leads to
constexpr LONG ST_LINKFILE = -4;  // a file entry that is a link, examined as the file it leads to

// SameLock's answers.
constexpr LONG LOCK_DIFFERENT = -1;
constexpr LONG LOCK_SAME = 0;
constexpr LONG LOCK_SAME_VOLUME = 1;

struct FileInfoBlock {
    LONG fib_DirEntryType = 0;
    char fib_FileName[256] = {};
    QUAD fib_Size = 0;             // bytes, 64-bit as the platform's 64-bit DOS calls report them
    struct DateStamp fib_Date;
};

// Opens a file by AmigaDOS or host name ("NIL:" discards what is written and reads as empty);
// null on failure. MODE_NEWFILE and MODE_READWRITE never follow a link in the name's last
// component (IoErr ERROR_IS_SOFT_LINK), so the bytes go where the name says. MODE_NEWFILE makes a
// new file even where a file of that name exists: the old one, when it may be written, is removed
// first and the new one created exclusively, so that no other name of the old file (a hard link)
// sees a byte; a device such as NIL: is opened as it is.
FileHandle* Open(CONST_STRPTR name, LONG accessMode);
// Closes a file handle (null is allowed); returns false when buffered data could not be written.
BOOL Close(FileHandle* file);
// ChangeFilePosition's modes: from the start, from the current position, from the end.
constexpr LONG OFFSET_BEGINNING = -1;
constexpr LONG OFFSET_CURRENT = 0;
constexpr LONG OFFSET_END = 1;
// Moves the file's position (64-bit, as the platform's 64-bit DOS call does) for the next Read
// or Write; false (IoErr set) when it cannot.
BOOL ChangeFilePosition(FileHandle* file, QUAD position, LONG mode);
// Reads up to length bytes; returns the count, 0 at end of file, -1 on error.
LONG Read(FileHandle* file, APTR buffer, LONG length);
// Writes length bytes; returns the count written, -1 on error.
LONG Write(FileHandle* file, CONST_APTR buffer, LONG length);
// Reads the next line, with its line end, into buffer (at most length-1 bytes and a NUL);
// a longer line arrives in pieces. Null at end of file or on error.
STRPTR FGets(FileHandle* file, STRPTR buffer, ULONG length);
// Writes a text; 0 on success, -1 on error.
LONG FPuts(FileHandle* file, CONST_STRPTR text);
// Writes a printf-style formatted text; the count of bytes written, -1 on error.
LONG FPrintf(FileHandle* file, CONST_STRPTR format, ...) __attribute__((format(printf, 2, 3)));
// The output handle PutStr writes to: the console, unless SelectOutput chose another; never null.
FileHandle* Output();
// Makes file (null: the console) the handle Output() returns and PutStr writes to; returns the
// previous one.
FileHandle* SelectOutput(FileHandle* file);
// The error output handle (the host's stderr), for what only the starting shell should read: never
// null, never shown in the console window; closing it only flushes it.
FileHandle* ErrorOutput();
// True when the handle is a terminal whose person reads the text as it is written.
BOOL IsInteractive(FileHandle* file);
// How many characters a line of the terminal the handle writes to holds now (the terminal's own
// size, else the COLUMNS variable); 0 when neither tells.
LONG TerminalColumns(FileHandle* file);
// Writes a text to the console; 0 on success, -1 on error.
LONG PutStr(CONST_STRPTR text);
// Empties a handle's output buffer; false on error.
BOOL Flush(FileHandle* file);
// Empties the output buffer and makes the file's bytes durable on disk before returning, so that
// a rename that follows can never put a file in place whose bytes a crash would lose; false on error.
BOOL SyncFile(FileHandle* file);
// Empties the output buffer and has the disk start writing the file's bytes, without waiting for
// them, so that the FlushVolume after a batch of files finds them written; false on error.
BOOL StartSyncFile(FileHandle* file);
// Makes every byte written to the volume that holds name durable on disk, in one flush of the
// whole file system rather than one for each file; false (IoErr set) when it cannot.
BOOL FlushVolume(CONST_STRPTR name);
// A flush of a volume under way, which the task need not wait for.
struct VolumeFlush;
// Starts what FlushVolume does, on a thread of the platform's, and returns at once; null (IoErr
// set) when the volume cannot be had.
VolumeFlush* StartFlushVolume(CONST_STRPTR name);
// Waits at most milliseconds for the flush to end: -1 while it still runs, 1 once it made every
// byte durable, 0 (IoErr set) when it failed.
LONG WaitFlushVolume(VolumeFlush* flush, LONG milliseconds);
// Waits for the flush to end and releases it; a null flush is ignored.
void EndFlushVolume(VolumeFlush* flush);
// Cuts the file to size bytes (64-bit, as the platform's 64-bit DOS call takes it), counted from
// the start, the position (OFFSET_CURRENT) or the end, drops whatever its buffer held beyond and
// moves its position to the new end. After a failed write it takes back only bytes that reached
// the file whole, and the file counts as written again. The new size, or -1 (IoErr set).
QUAD SetFileSize(FileHandle* file, QUAD offset, LONG mode);
// Fills fib from an open file; false when the file cannot be examined.
BOOL ExamineFH(FileHandle* file, FileInfoBlock* fib);

// Locks a file or directory; null when it does not exist or cannot be read. SHARED_LOCK never
// conflicts with any other lock. EXCLUSIVE_LOCK, on a directory only, excludes every other
// EXCLUSIVE_LOCK of the same directory, in this process or another, until UnLock or the end of
// the process; it fails at once, never waiting, with IoErr ERROR_OBJECT_IN_USE while another is
// held, ERROR_OBJECT_WRONG_TYPE for a file and ERROR_ACTION_NOT_KNOWN where the file system
// keeps no such locks.
FileLock* Lock(CONST_STRPTR name, LONG type);
// Locks as Lock does, but never through a symbolic link in the name's last component: such a name
// gives null with IoErr ERROR_IS_SOFT_LINK, so the lock is on what the directory itself holds.
FileLock* LockNoLink(CONST_STRPTR name, LONG type);
// Releases a lock; null is allowed.
void UnLock(FileLock* lock);
// Fills fib with the locked object itself; false on failure.
BOOL Examine(FileLock* lock, FileInfoBlock* fib);
// Copies the locked object's full name into buffer (at most length-1 bytes and a NUL): the host
// path it has now, every link resolved. False when it does not fit (IoErr ERROR_OBJECT_TOO_LARGE).
BOOL NameFromLock(FileLock* lock, STRPTR buffer, LONG length);
// Info's record of the place a lock lies on.
struct InfoData {
    LONG id_DiskState = 0;  // ID_VALIDATED: new files may be made here; ID_WRITE_PROTECTED: not
};
constexpr LONG ID_WRITE_PROTECTED = 80;
constexpr LONG ID_VALIDATED = 82;
// Fills info for the locked directory: whether this process may create files in it (host
// permissions and a read-only file system both count). False on failure.
BOOL Info(FileLock* lock, InfoData* info);
// Fills fib with the next entry of the locked directory; false after the last entry or on error.
// A symbolic link is reported as what it leads to, typed ST_LINKDIR or ST_LINKFILE; a link to a
// directory whose walk is under way (a cycle) and a link that cannot be followed have type 0.
BOOL ExNext(FileLock* lock, FileInfoBlock* fib);
// A lock on the directory that holds the locked object, reached through the object itself and
// not through the name it was locked by, so every link on that name is resolved. Null for the
// root of the host (IoErr 0) and on failure.
FileLock* ParentDir(FileLock* lock);
// LOCK_SAME when both lock the same object, LOCK_SAME_VOLUME when the objects lie on one file
// system, LOCK_DIFFERENT otherwise or when either lock is null.
LONG SameLock(FileLock* first, FileLock* second);
// Allocates a DOS object (DOS_FIB only); null for any other type.
APTR AllocDosObject(ULONG type, const TagItem* tags);
// Releases an object of AllocDosObject; null is allowed.
void FreeDosObject(ULONG type, APTR object);
// Makes lock the current directory (null: the directory the process started in) and returns the
// previous current directory's lock, which the caller owns again; null with IoErr 0 when that was
// the start directory. Null with IoErr set when the host will not enter the directory (a lock on
// a file, a directory that may not be searched): then nothing changed and lock is still the caller's.
FileLock* CurrentDir(FileLock* lock);
// The current directory's lock, still owned by the process; null while it is the start directory.
FileLock* GetCurrentDir();
// Creates one directory (never through a link in its last component); a lock on it, or null on
// failure (ERROR_OBJECT_EXISTS when the name is taken).
FileLock* CreateDir(CONST_STRPTR name);
// Creates every missing level of a directory path; a lock on it, or null on failure.
FileLock* CreateDirTree(CONST_STRPTR path);
// Deletes a file or an empty directory; false on failure.
BOOL DeleteFile(CONST_STRPTR name);
// Renames a file, replacing an existing file of the new name; false on failure.
BOOL Rename(CONST_STRPTR oldName, CONST_STRPTR newName);
// Copies the host path of the current directory into buffer (at most length-1 bytes and a NUL);
// false when it does not fit or cannot be had.
BOOL GetCurrentDirName(STRPTR buffer, LONG length);
// Makes the assign NAME: (given without its colon; case is ignored) name a host directory; false
// for an empty name or path.
BOOL AssignPath(CONST_STRPTR name, CONST_STRPTR path);

// ---- Entries of a locked directory ----------------------------------------------------------
// Each of these names one entry of the directory that a lock holds: a name without '/', neither
// "." nor "..", found through the lock itself and not through the path it was locked by, so that
// a link put on that path since changes nothing. A name that is not one entry fails with IoErr
// ERROR_INVALID_COMPONENT_NAME, a lock that is null or on a file with ERROR_OBJECT_WRONG_TYPE.

// Opens the entry name of directory; null on failure. A link in name is never followed
// (ERROR_IS_SOFT_LINK), and nothing but MODE_NEWFILE ever creates a file. MODE_OLDFILE reads an
// existing file. MODE_NEWFILE makes a new file: whatever held the name before (a file, or a link
// itself, never what it leads to) is removed and the file created exclusively, so no byte reaches
// a file that was there before; a directory at name fails with ERROR_OBJECT_WRONG_TYPE.
// MODE_READWRITE opens, to read and write from its start, only a file that this program may have
// made: a plain file with no other link to it, owned by the process's user; anything else there
// fails with ERROR_OBJECT_WRONG_TYPE, a missing file with ERROR_OBJECT_NOT_FOUND.
FileHandle* OpenIn(FileLock* directory, CONST_STRPTR name, LONG accessMode);
// Locks the entry name of directory as Lock does, a link in name followed; null on failure.
FileLock* LockIn(FileLock* directory, CONST_STRPTR name, LONG type);
// Locks the entry name of directory as LockNoLink does: null with ERROR_IS_SOFT_LINK for a link.
FileLock* LockNoLinkIn(FileLock* directory, CONST_STRPTR name, LONG type);
// Creates the directory name in directory; a lock on it, never through a link put in its place
// since, or null on failure (ERROR_OBJECT_EXISTS when the name is taken).
FileLock* CreateDirIn(FileLock* directory, CONST_STRPTR name);
// Deletes the entry name of directory, a file, a link itself or an empty directory; false on failure.
BOOL DeleteFileIn(FileLock* directory, CONST_STRPTR name);
// Renames the entry oldName of directory to newName there, replacing whatever file or link held
// newName; false on failure.
BOOL RenameIn(FileLock* directory, CONST_STRPTR oldName, CONST_STRPTR newName);

// ---- Variables -------------------------------------------------------------------------------

constexpr ULONG GVF_GLOBAL_ONLY = 0x100;  // the process environment (HOME, XDG_CONFIG_HOME ...)

// Copies the variable's value into buffer (at most size-1 bytes and a NUL); its length, or -1
// when it is not set (IoErr ERROR_OBJECT_NOT_FOUND) or the buffer is too small.
LONG GetVar(CONST_STRPTR name, STRPTR buffer, LONG size, ULONG flags);

// ---- Why a call failed ----------------------------------------------------------------------

// IoErr() after a DOS call that failed: why it failed. Calls that succeed leave it as it was.
constexpr LONG ERROR_NO_FREE_STORE = 103;
constexpr LONG ERROR_OBJECT_IN_USE = 202;
constexpr LONG ERROR_OBJECT_EXISTS = 203;
constexpr LONG ERROR_DIR_NOT_FOUND = 204;
constexpr LONG ERROR_OBJECT_NOT_FOUND = 205;
constexpr LONG ERROR_OBJECT_TOO_LARGE = 207;
constexpr LONG ERROR_ACTION_NOT_KNOWN = 209;
constexpr LONG ERROR_INVALID_COMPONENT_NAME = 210;
constexpr LONG ERROR_OBJECT_WRONG_TYPE = 212;
constexpr LONG ERROR_DISK_WRITE_PROTECTED = 214;
constexpr LONG ERROR_RENAME_ACROSS_DEVICES = 215;
constexpr LONG ERROR_DIRECTORY_NOT_EMPTY = 216;
constexpr LONG ERROR_TOO_MANY_LEVELS = 217;
constexpr LONG ERROR_SEEK_ERROR = 219;
constexpr LONG ERROR_DISK_FULL = 221;
constexpr LONG ERROR_DELETE_PROTECTED = 222;
constexpr LONG ERROR_WRITE_PROTECTED = 223;
constexpr LONG ERROR_READ_PROTECTED = 224;
constexpr LONG ERROR_NOT_A_DOS_DISK = 225;  // any other failure of the host
constexpr LONG ERROR_IS_SOFT_LINK = 233;

// The reason the last failed DOS call left; 0 before any call failed.
LONG IoErr();
// Sets the reason by hand and returns the earlier one.
LONG SetIoErr(LONG code);
// Writes the words of an IoErr code into buffer (at most length-1 bytes and a NUL), after
// header and ": " when header is not null, as the host's own error texts read them ("Permission
// denied"); the length written.
LONG Fault(LONG code, CONST_STRPTR header, STRPTR buffer, LONG length);

// ---- Time and commands -----------------------------------------------------------------------

// Fills the record with the current local date and time and returns it; null for a null record.
// The platform names the function after its record, which hides the record's constructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
struct DateStamp* DateStamp(struct DateStamp* date);
#pragma GCC diagnostic pop
// Waits ticks/50 s, keeping the windows drawn; returns at once for ticks <= 0.
void Delay(LONG ticks);

// The time since the system started, as timer.device gives it.
struct TimeVal {
    ULONG Seconds = 0;
    ULONG Microseconds = 0;
};
// Fills the record with the up time: it only ever grows, whatever is done to the date, so
// deadlines are measured on it.
void GetUpTime(struct TimeVal* dest);
constexpr Tag SYS_Asynch = TAG_USER + 0x30;  // true: start the command and return at once

// Runs a command line without a shell. Synchronous: waits for it and returns its return code, or
// -1 when it could not run. With SYS_Asynch true, and always for "wbrun" (the desktop launcher
// returns at once): 0 when it started, -1 when it could not start; its end is announced later
// through CommandEndSignal() and ReadCommandEnd.
LONG SystemTagList(CONST_STRPTR command, const TagItem* tags);
// SystemTagList with the tags given in place: SystemTags(line, SYS_Asynch, true, TAG_DONE).
template <class... Tags>
LONG SystemTags(CONST_STRPTR command, Tags... tags) {
    const uintptr_t words[] = {TagItem::toTagData(tags)..., TAG_DONE, TAG_DONE};
    TagItem list[sizeof...(Tags) / 2 + 1];
    for (size_t i = 0; i < sizeof...(Tags) / 2 + 1; ++i) list[i] = TagItem(static_cast<Tag>(words[2 * i]), words[2 * i + 1]);
    return SystemTagList(command, list);
}

// A command started asynchronously that has ended.
struct CommandEnd {
    std::string line;     // the command line as it was handed to SystemTags
    LONG returnCode = 0;  // -1 when it was ended by a signal
};
// The signal raised whenever an asynchronous command ends (allocated on first use; it cannot fail
// while a signal bit is free, else 0).
ULONG CommandEndSignal();
// Hands out the next ended asynchronous command, oldest first; false when none is left.
BOOL ReadCommandEnd(struct CommandEnd* end);

// ---- Patterns --------------------------------------------------------------------------------

// Compiles a wildcard pattern into buffer (at least 2 * strlen(pattern) + 2 bytes):
// 1 when it holds wildcards, 0 when it is a plain text, -1 when it is malformed or too long.
LONG ParsePattern(CONST_STRPTR pattern, STRPTR buffer, LONG bufferLength);
// True when a pattern compiled by ParsePattern matches the whole text.
BOOL MatchPattern(CONST_STRPTR compiledPattern, CONST_STRPTR text);
