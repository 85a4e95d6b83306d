// IoErr: why the last DOS call failed, in the platform's error numbers.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos/dos_host.h"

namespace {

// One value for the whole process, not one per thread. It keeps the last code stored until another
// call overwrites it, and reading it through IoErr does not clear it.
LONG lastIoError = 0;

// Several host errors share one code, so the errno cannot be recovered from the result: EACCES and
// EPERM both end as ERROR_WRITE_PROTECTED, even when reading was what the host refused.
LONG fromHostErrno(int hostErrno) {
    switch (hostErrno) {
    case ENOMEM: return ERROR_NO_FREE_STORE;
    case EBUSY:
    case ETXTBSY: return ERROR_OBJECT_IN_USE;
    case EEXIST: return ERROR_OBJECT_EXISTS;
    case ENOENT: return ERROR_OBJECT_NOT_FOUND;
    case EFBIG: return ERROR_OBJECT_TOO_LARGE;
    case ENAMETOOLONG:
    case EINVAL: return ERROR_INVALID_COMPONENT_NAME;
    case ENOTDIR:
    case EISDIR: return ERROR_OBJECT_WRONG_TYPE;
    case EROFS: return ERROR_DISK_WRITE_PROTECTED;
    case EXDEV: return ERROR_RENAME_ACROSS_DEVICES;
    case ENOTEMPTY: return ERROR_DIRECTORY_NOT_EMPTY;
    case ELOOP: return ERROR_TOO_MANY_LEVELS;
    case ESPIPE: return ERROR_SEEK_ERROR;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EACCES:
    case EPERM: return ERROR_WRITE_PROTECTED;
    // Any errno without a case lands here, EIO and 0 included.
    default: return ERROR_NOT_A_DOS_DISK;
    }
}

// In the words of the host's strerror where one of its errors lies behind the code.
const char* faultText(LONG code) {
    switch (code) {
    case ERROR_NO_FREE_STORE: return "Cannot allocate memory";
    case ERROR_OBJECT_IN_USE: return "Device or resource busy";
    case ERROR_OBJECT_EXISTS: return "File exists";
    case ERROR_DIR_NOT_FOUND: return "Directory not found";
    case ERROR_OBJECT_NOT_FOUND: return "No such file or directory";
    case ERROR_OBJECT_TOO_LARGE: return "File too large";
    case ERROR_ACTION_NOT_KNOWN: return "Operation not supported";
    case ERROR_INVALID_COMPONENT_NAME: return "Invalid name";
    case ERROR_OBJECT_WRONG_TYPE: return "Not a file or not a directory, where the other is needed";
    case ERROR_DISK_WRITE_PROTECTED: return "Read-only file system";
    case ERROR_RENAME_ACROSS_DEVICES: return "Invalid cross-device link";
    case ERROR_DIRECTORY_NOT_EMPTY: return "Directory not empty";
    case ERROR_TOO_MANY_LEVELS: return "Too many levels of symbolic links";
    case ERROR_SEEK_ERROR: return "Illegal seek";
    case ERROR_DISK_FULL: return "No space left on device";
    case ERROR_DELETE_PROTECTED:
    case ERROR_WRITE_PROTECTED:
    case ERROR_READ_PROTECTED: return "Permission denied";
    case ERROR_NOT_A_DOS_DISK: return "Input/output error";
    case ERROR_IS_SOFT_LINK: return "Is a symbolic link";
    // Null tells Fault to print the number instead.
    default: return nullptr;
    }
}

}  // namespace

LONG Fault(LONG code, CONST_STRPTR header, STRPTR buffer, LONG length) {
    if (buffer == nullptr || length <= 0) return 0;
    const char* words = faultText(code);
    std::string text = header ? std::string(header) + ": " : std::string();
    // A code without words still yields text: header "Copy" and code 0 give "Copy: Error 0".
    text += words ? words : "Error " + std::to_string(code);
    // length counts the terminating null, so a length of 8 cuts "File exists" to "File ex" and
    // returns 7, the characters kept.
    text.resize(std::min(text.size(), static_cast<size_t>(length - 1)));
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<LONG>(text.size());
}

LONG IoErr() { return lastIoError; }

LONG SetIoErr(LONG code) {
    // Handing back the old code lets a caller save it and restore it later.
    const LONG previous = lastIoError;
    lastIoError = code;
    return previous;
}

// The constant false lets BOOL calls return this directly. Pass errno before any cleanup call that
// may change it, as lockDescriptor does ahead of close.
bool dosFailWithErrno(int hostErrno) {
    lastIoError = fromHostErrno(hostErrno);
    return false;
}
