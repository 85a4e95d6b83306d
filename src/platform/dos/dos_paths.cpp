// Volumes, assigns and the mapping of AmigaDOS names onto host paths.
#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include <unistd.h>

#include "platform/dos/dos_host.h"
#include "platform/dos/dos_testing.h"

namespace {

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string executableDirectory() {
    std::string path(4096, '\0');
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return ".";
    path.resize(static_cast<size_t>(length));
    size_t slash = path.rfind('/');
    if (slash == 0) return "/";
    if (slash == std::string::npos) return ".";
    return path.substr(0, slash);
}

// Keyed by the lower-case volume name, so lookups ignore case.
std::map<std::string, std::string>& assignTable() {
    // NIL: takes whatever is written to it and reads as empty, as the platform's NIL: device does.
    static std::map<std::string, std::string> table = {
        {"sys", "/"}, {"progdir", executableDirectory()}, {"nil", "/dev/null"}};
    return table;
}

std::string joinHostPath(const std::string& directory, const std::string& rest) {
    if (rest.empty()) return directory;
    if (directory.empty() || directory.back() == '/') return directory + rest;
    return directory + "/" + rest;
}

}  // namespace

std::optional<std::string> dosResolveName(const char* name) {
    if (name == nullptr) return std::nullopt;
    std::string text = name;
    // An empty name stands for the current directory, as it does for AmigaDOS.
    if (text.empty()) return std::string(".");
    size_t colon = text.find(':');
    if (colon == std::string::npos || text.find('/') < colon) return text;
    std::string volume = lowerCase(text.substr(0, colon));
    // A bare ":" is the root of the current volume; the host has only one.
    if (volume.empty()) volume = "sys";
    auto found = assignTable().find(volume);
    if (found == assignTable().end()) return std::nullopt;
    return joinHostPath(found->second, text.substr(colon + 1));
}

void dosSetAssign(const std::string& name, const std::string& hostDirectory) {
    std::string volume = lowerCase(name);
    if (!volume.empty() && volume.back() == ':') volume.pop_back();
    if (hostDirectory.empty())
        assignTable().erase(volume);
    else
        assignTable()[volume] = hostDirectory;
}

std::string dosHostPath(const std::string& name) {
    return dosResolveName(name.c_str()).value_or(std::string());
}

BOOL AssignPath(CONST_STRPTR name, CONST_STRPTR path) {
    if (!name || !path || !*name || !*path) return false;
    dosSetAssign(name, path);
    return true;
}

LONG GetVar(CONST_STRPTR name, STRPTR buffer, LONG size, ULONG flags) {
    if (!name || !buffer || size <= 0) return -1;
    const char* value = std::getenv(name);
    if (!value) {
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return -1;
    }
    const size_t length = std::strlen(value);
    if (length >= static_cast<size_t>(size)) {
        SetIoErr(ERROR_OBJECT_TOO_LARGE);
        return -1;
    }
    std::memcpy(buffer, value, length + 1);
    return static_cast<LONG>(length);
}

BOOL GetCurrentDirName(STRPTR buffer, LONG length) {
    if (!buffer || length <= 0) return false;
    if (::getcwd(buffer, static_cast<size_t>(length)) != nullptr) return true;
    return dosFailWithErrno(errno);
}
