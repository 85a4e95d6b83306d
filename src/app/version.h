// The program's version string, embedded in the executable and printed by --version.
#pragma once

// "$VER: RavelportGUI 1.2 (03.04.08)": the system's version tools find it by its "$VER: " marker.
extern const char versionTag[];
// The version string without its marker: "RavelportGUI 1.2 (03.04.08)".
const char* versionText();
