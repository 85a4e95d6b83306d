// The program's version string, embedded in the executable and printed by --version.
#include "app/version.h"

#include <cstring>

namespace {
constexpr char VERSION_MARKER[] = "$VER: ";
}

// Kept even when nothing reads it, because the version tools read it from the file.
[[gnu::used]] extern const char versionTag[] = "$VER: RavelportGUI 1.2 (03.04.08)";

const char* versionText() { return versionTag + std::strlen(VERSION_MARKER); }
