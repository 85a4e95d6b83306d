// The executable: its command line, then the window program under the platform's start-up, or the sync without windows.
#include <string>

#include "app/command_line.h"
#include "app/sync_run.h"
#include "app/version.h"
#include "platform/dos/dos.h"
#include "platform/toolkit/startup.h"
#include "ui/program_entry.h"

namespace {

// Reads the command line once and lets its mode decide: print a text, refuse the line, sync
// without windows, or fall through to the window program. Whatever the chosen path returns becomes
// the exit status.
constexpr int EXIT_UNUSABLE_LINE = 2;

int refuseLine(const std::string& problem) {
    FPuts(ErrorOutput(), usageLines(problem).c_str());
    return EXIT_UNUSABLE_LINE;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine line = parseCommandLine(argc, argv);
    switch (line.mode) {
    case CommandMode::Version:
        PutStr(versionText());
        PutStr("\n");
        // Output is buffered, so a failed write may show only at the flush; the status is then 1.
        return Flush(Output()) ? 0 : 1;
    case CommandMode::Help:
        PutStr(helpText());
        return Flush(Output()) ? 0 : 1;
    case CommandMode::Unusable:
        return refuseLine(line.problem);
    case CommandMode::Sync:
        return runSync(line.sync);
    case CommandMode::Window:
        break;
    }
    return runWithPlatform(argc, argv, programEntry);
}
