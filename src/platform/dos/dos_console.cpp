// The console: Output, PutStr and the capture that tests read the console through.
#include <cstdio>
#include <string>

#include "platform/dos/dos_testing.h"
#include "platform/dos/file_handle.h"

namespace {

struct ConsoleCapture {
    bool on = false;
    std::string text;
};

ConsoleCapture& consoleCapture() {
    static ConsoleCapture capture;
    return capture;
}

FileHandle& consoleHandle() {
    static FileHandle console{nullptr, stdout, "CONSOLE", true};
    return console;
}

}  // namespace

bool writeConsole(const char* bytes, std::size_t count) {
    if (consoleCapture().on) {
        consoleCapture().text.append(bytes, count);
        return true;
    }
    return std::fwrite(bytes, 1, count, stdout) == count;
}

bool flushConsole() {
    if (consoleCapture().on) return true;
    return std::fflush(stdout) == 0;
}

FileHandle* Output() { return &consoleHandle(); }

LONG PutStr(CONST_STRPTR text) { return FPuts(Output(), text); }

void dosCaptureConsole(bool on) {
    if (on && !consoleCapture().on) {
        std::fflush(stdout);
        consoleCapture().text.clear();
    }
    consoleCapture().on = on;
}

std::string dosTakeConsole() {
    std::string text;
    text.swap(consoleCapture().text);
    return text;
}
