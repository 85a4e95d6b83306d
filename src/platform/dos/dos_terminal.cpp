// The error output and whether a handle is a person's terminal: ErrorOutput and IsInteractive.
#include <cstdio>

#include <unistd.h>

#include "platform/dos/file_handle.h"

FileHandle* ErrorOutput() {
    static FileHandle errorOutput{.stream = stderr, .name = "CONSOLE"};
    return &errorOutput;
}

BOOL IsInteractive(FileHandle* file) {
    if (file == nullptr || file->stream == nullptr) return false;
    return isatty(fileno(file->stream)) == 1;
}
