// The error output and what a handle's terminal is: ErrorOutput, IsInteractive and TerminalColumns.
#include <cstdio>
#include <cstdlib>

#include <sys/ioctl.h>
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

LONG TerminalColumns(FileHandle* file) {
    // Asked each time, so that a window resized meanwhile is followed.
    struct winsize size{};
    if (file && file->stream && ioctl(fileno(file->stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    const char* columns = std::getenv("COLUMNS");
    if (!columns) return 0;
    char* end = nullptr;
    const long value = std::strtol(columns, &end, 10);
    // Wider than any screen is no width that was meant.
    return end != columns && *end == '\0' && value > 0 && value <= 10000 ? static_cast<LONG>(value) : 0;
}
