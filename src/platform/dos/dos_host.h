// How the POSIX emulation of the DOS services maps AmigaDOS names, times and file status onto the host.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "platform/dos/dos.h"

// Sets IoErr() from a host errno value and returns false, for the calls that fail with it.
bool dosFailWithErrno(int hostErrno);

// Makes the lock on the open descriptor fd exclusive, as Lock's EXCLUSIVE_LOCK describes; false
// (IoErr set) when it cannot.
bool dosLockExclusively(int fd, bool isDirectory);

// The descriptor of a directory lock, for the calls that work on its entries; -1 (IoErr
// ERROR_OBJECT_WRONG_TYPE) for null or a lock on a file.
int dosDirectoryDescriptor(FileLock* lock);
// True for a name that is one entry of a directory: not empty, no '/', neither "." nor "..";
// false with IoErr ERROR_INVALID_COMPONENT_NAME otherwise.
bool dosIsEntryName(const char* name);
// The host path of an open descriptor, every link resolved; empty when the host cannot tell.
std::string dosHostPathOfDescriptor(int fd);

// The host path of an AmigaDOS or host name; none for an unknown volume.
std::optional<std::string> dosResolveName(const char* name);

// The DOS date of a host time, counted in local time.
struct DateStamp dosDateFromHostTime(const struct timespec& when);

// The entry type of a host object: ST_USERDIR for a directory, ST_FILE for a regular file, 0 else.
LONG dosEntryType(const struct stat& status);

// Fills fib from a host file status and the entry's name.
void dosFillFileInfo(FileInfoBlock* fib, const std::string& name, const struct stat& status);

// Has the disk start writing the file open at fd, on a thread that holds a descriptor of its own,
// without waiting for it; only a hint, which a full queue or a missing thread drops.
void dosStartWriteback(int fd);
