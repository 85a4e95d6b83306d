// What the preferences file can keep: the check of a value before it is written, and its sentences.
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/owned_lock.h"
#include "prefs/prefs.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A HOME longer than this names no directory anyone would mirror into.
constexpr LONG kHomeBufferSize = 4096;

bool locksSameAs(FileLock* lock, CONST_STRPTR name) {
    const OwnedLock other(Lock(name, ACCESS_READ));
    return other && SameLock(lock, other.get()) == LOCK_SAME;
}

}  // namespace

PrefsRefusal checkPrefsValue(std::string_view value) {
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return PrefsRefusal::LineEnd;
    if (!value.empty() && isBlank(value.front())) return PrefsRefusal::LeadingBlank;
    if (!value.empty() && isBlank(value.back())) return PrefsRefusal::TrailingBlank;
    if (value.size() >= kPrefsValueBufferSize) return PrefsRefusal::TooLong;
    return PrefsRefusal::None;
}

PrefsRefusal checkMirrorPath(std::string_view path) {
    if (path.empty()) return PrefsRefusal::Empty;
    if (const PrefsRefusal refusal = checkPrefsValue(path); refusal != PrefsRefusal::None) return refusal;
    // Compared as locked objects, so every spelling and every link of these directories is caught;
    // a path that cannot be locked does not exist yet and is neither.
    const OwnedLock directory(Lock(std::string(path).c_str(), ACCESS_READ));
    if (!directory) return PrefsRefusal::None;
    if (locksSameAs(directory.get(), "SYS:")) return PrefsRefusal::RootDirectory;
    char home[kHomeBufferSize];
    if (GetVar("HOME", home, sizeof home, GVF_GLOBAL_ONLY) > 0 && home[0] == '/' && locksSameAs(directory.get(), home))
        return PrefsRefusal::HomeDirectory;
    return PrefsRefusal::None;
}

std::string prefsRefusalText(PrefsRefusal refusal, std::string_view valueName) {
    const std::string subject = "The " + std::string(valueName);
    switch (refusal) {
    case PrefsRefusal::None: return {};
    case PrefsRefusal::Empty: return "No directory is given for the mirror";
    case PrefsRefusal::LineEnd: return subject + " holds a line end, which the preferences file cannot keep";
    case PrefsRefusal::LeadingBlank: return subject + " begins with a blank, which the preferences file cannot keep";
    case PrefsRefusal::TrailingBlank: return subject + " ends in a blank, which the preferences file cannot keep";
    case PrefsRefusal::TooLong:
        return subject + " is longer than the " + std::to_string(kPrefsValueBufferSize - 1) +
               " bytes the preferences file can keep";
    case PrefsRefusal::RootDirectory: return "The root directory cannot be the mirror directory";
    case PrefsRefusal::HomeDirectory: return "Your home directory itself cannot be the mirror directory; choose one inside it";
    }
    return {};
}
