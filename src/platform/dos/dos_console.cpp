// The console: Output, PutStr, stdout written through as each text comes, the window sink, and the
// capture that tests read the console through.
#include <cerrno>
#include <csignal>
#include <ctime>
#include <optional>
#include <string>

#include <pthread.h>
#include <unistd.h>

#include "platform/dos/console_sink.h"
#include "platform/dos/dos_testing.h"
#include "platform/dos/file_handle.h"

namespace {

struct Console {
    bool capturing = false;
    std::string captured;
    ConsoleSink sink = nullptr;
    std::optional<bool> stdoutIsTerminal;  // asked of the host once, unless a test decided
    bool stdoutGone = false;               // a closed pipe or descriptor: further text is dropped
    FileHandle* selectedOutput = nullptr;  // what SelectOutput chose instead of the console, or null
};

Console& console() {
    static Console state;
    return state;
}

bool stdoutIsTerminal() {
    Console& state = console();
    if (!state.stdoutIsTerminal) state.stdoutIsTerminal = isatty(STDOUT_FILENO) == 1;
    return *state.stdoutIsTerminal;
}

// Writes straight to the descriptor, so each text is out as soon as it is written. SIGPIPE is
// held back meanwhile: a reader that went away must cost the console its output, not the program.
void writeStdout(const char* bytes, std::size_t count) {
    Console& state = console();
    if (state.stdoutGone) return;
    sigset_t pipeSignal, previousMask, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
    sigpending(&pending);
    const bool pipeSignalWasPending = sigismember(&pending, SIGPIPE) == 1;
    while (count > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            state.stdoutGone = true;
            break;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    if (state.stdoutGone && !pipeSignalWasPending) {
        // Takes the SIGPIPE the failed write raised, so unblocking does not deliver it.
        const timespec noWait{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
}

FileHandle& consoleHandle() {
    static FileHandle handle{.stream = stdout, .name = "CONSOLE", .isConsole = true};
    return handle;
}

}  // namespace

bool writeConsole(const char* bytes, std::size_t count) {
    Console& state = console();
    if (count == 0) return true;
    if (state.sink && !stdoutIsTerminal()) state.sink(bytes, count);
    if (state.capturing)
        state.captured.append(bytes, count);
    else
        writeStdout(bytes, count);
    return true;
}

bool flushConsole() { return true; }

FileHandle* Output() { return console().selectedOutput ? console().selectedOutput : &consoleHandle(); }

FileHandle* SelectOutput(FileHandle* file) {
    FileHandle* previous = Output();
    console().selectedOutput = file == &consoleHandle() ? nullptr : file;
    return previous;
}

LONG PutStr(CONST_STRPTR text) { return FPuts(Output(), text); }

void setConsoleSink(ConsoleSink sink) { console().sink = sink; }

void dosCaptureConsole(bool on) {
    if (on && !console().capturing) console().captured.clear();
    console().capturing = on;
}

std::string dosTakeConsole() {
    std::string text;
    text.swap(console().captured);
    return text;
}

void dosTreatStdoutAsTerminal(std::optional<bool> isTerminal) {
    console().stdoutIsTerminal = isTerminal;
    console().stdoutGone = false;
}
