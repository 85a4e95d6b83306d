// Where the preferences file and the window's state file live: beside the program, or in the
// person's configuration and state directories.
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/owned_lock.h"
#include "prefs/prefs.h"

namespace {

constexpr char kProgramDirFile[] = "PROGDIR:ravelportgui.prefs";
constexpr char kConfigFile[] = "/ravelportgui/ravelportgui.prefs";
constexpr char kProgramDirStateFile[] = "PROGDIR:ravelportgui.state";
constexpr char kStateFile[] = "/ravelportgui/window.state";
constexpr char kInstalledDesktopEntry[] = "PROGDIR:../share/applications/ravelportgui.desktop";
constexpr LONG kVariableBufferSize = 4096;

bool mayCreateFilesIn(CONST_STRPTR directory) {
    const OwnedLock lock(Lock(directory, ACCESS_READ));
    InfoData info;
    return lock && Info(lock.get(), &info) && info.id_DiskState == ID_VALIDATED;
}

// An absolute host path from the environment; empty when unset or relative, which the
// configuration directory's convention says to ignore.
std::string absoluteVariable(CONST_STRPTR name) {
    char value[kVariableBufferSize];
    if (GetVar(name, value, sizeof value, GVF_GLOBAL_ONLY) <= 0 || value[0] != '/') return {};
    return value;
}

// An installed program has its desktop entry beside its bin directory; it keeps each person's settings in
// their own configuration directory even when it may write its own (run by root, the file would outlive the package).
bool isInstalled() {
    const OwnedLock entry(Lock(kInstalledDesktopEntry, ACCESS_READ));
    return static_cast<bool>(entry);
}

// A program run from where it was built keeps its files beside itself.
bool keepsFilesBesideTheProgram() { return !isInstalled() && mayCreateFilesIn("PROGDIR:"); }

// file below $variable, or below ~/homeDirectory when that is unset; besideTheProgram when neither is known.
std::string personalFile(CONST_STRPTR variable, const std::string& homeDirectory, const std::string& file,
                         const std::string& besideTheProgram) {
    if (keepsFilesBesideTheProgram()) return besideTheProgram;
    if (const std::string directory = absoluteVariable(variable); !directory.empty()) return directory + file;
    if (const std::string home = absoluteVariable("HOME"); !home.empty()) return home + homeDirectory + file;
    return besideTheProgram;
}

}  // namespace

std::string prefsFileName() { return personalFile("XDG_CONFIG_HOME", "/.config", kConfigFile, kProgramDirFile); }

std::string windowStateFileName() {
    return personalFile("XDG_STATE_HOME", "/.local/state", kStateFile, kProgramDirStateFile);
}

std::string withHomeExpanded(std::string_view path) {
    if (path != "~" && !path.starts_with("~/")) return std::string(path);
    const std::string home = absoluteVariable("HOME");
    if (home.empty()) return std::string(path);
    return home + std::string(path.substr(1));
}
