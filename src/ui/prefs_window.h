// The preferences window: the mirror path chosen with the directory requester, the server, Save.
#pragma once

#include "platform/toolkit/toolkit.h"
#include "prefs/prefs.h"

// Gadget IDs of the preferences window (apart from the main window's CommandId values).
enum PrefsGadgetId : UWORD {
    PREFS_SAVE = 1,
    PREFS_CANCEL = 2,
    PREFS_PATH = 3,
    PREFS_SERVER = 4,
};

struct PrefsWindow {
    bool ok = false;
    Object* windowObject = nullptr;  // owned: disposed by closePrefsWindow
    Object* pathGadget = nullptr;
    Object* serverGadget = nullptr;
    Window* window = nullptr;
    ULONG signalMask = 0;
    Prefs* prefs = nullptr;  // the record being edited, not owned
};

// Builds and opens the window over prefs; success in ok.
void openPrefsWindow(PrefsWindow& prefsWindow, Prefs& prefs);
// Runs until the user leaves with Save, Cancel or the close gadget; saved tells which.
void runPrefsWindow(PrefsWindow& prefsWindow);
// Disposes of the window object, if any; safe after a failed open.
void closePrefsWindow(PrefsWindow& prefsWindow);
