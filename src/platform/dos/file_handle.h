// The record behind a DOS file handle, shared by the files and the console.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/dos/dos.h"

struct StreamCloser {
    void operator()(FILE* stream) const { std::fclose(stream); }
};

struct FileHandle {
    std::unique_ptr<char[]> buffer{};  // the stream's own buffer when it has one; outlives the stream
    std::unique_ptr<FILE, StreamCloser> owned{};  // empty for the console, which is never closed
    FILE* stream = nullptr;
    std::string name;  // the last component of the host path, for ExamineFH
    bool isConsole = false;
    bool forWriting = false;  // opened with MODE_NEWFILE or MODE_READWRITE
    // IoErr of the first write that failed: the bytes a stream drops then are lost for good, so
    // every later Flush, SyncFile and Close reports it too instead of the empty buffer's success.
    LONG writeError = 0;
    // Where the host file's own position stood when that write failed: every byte before it is
    // what the program wrote (or what the file held), the dropped ones lay past it.
    QUAD intactBytes = 0;
    QUAD spaceLimit = -1;  // a test's full disk: writes past this many bytes fail; -1 none
};

// The console's side of Write, FPuts, FPrintf and Flush; false when the text could not be written.
bool writeConsole(const char* bytes, std::size_t count);
bool flushConsole();
