// Where the preferences file lives: beside the program, or in the person's configuration directory.
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/owned_lock.h"
#include "prefs/prefs.h"

namespace {

constexpr char kProgramDirFile[] = "PROGDIR:ravelportgui.prefs";
constexpr char kConfigFile[] = "/ravelportgui/ravelportgui.prefs";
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

}  // namespace

std::string prefsFileName() {
    if (!isInstalled() && mayCreateFilesIn("PROGDIR:")) return kProgramDirFile;
    if (const std::string config = absoluteVariable("XDG_CONFIG_HOME"); !config.empty()) return config + kConfigFile;
    if (const std::string home = absoluteVariable("HOME"); !home.empty()) return home + "/.config" + kConfigFile;
    return kProgramDirFile;
}
