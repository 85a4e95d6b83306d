// The preferences window: the mirror path chosen with the directory requester, the server, Save.
#pragma once

#include <string>
#include <string_view>

#include "platform/toolkit/toolkit.h"
#include "prefs/prefs.h"

// Gadget IDs of the preferences window (apart from the main window's CommandId values).
enum PrefsGadgetId : UWORD {
    PREFS_SAVE = 1,
    PREFS_CANCEL = 2,
    PREFS_PATH = 3,
    PREFS_SERVER = 4,
    PREFS_CA_FILE = 5,
    PREFS_PROXY = 6,
};

struct PrefsWindow {
    bool ok = false;
    Object* windowObject = nullptr;  // owned: disposed by closePrefsWindow
    Object* pathGadget = nullptr;
    Object* serverGadget = nullptr;
    Object* caFileGadget = nullptr;
    Object* proxyGadget = nullptr;
    Window* window = nullptr;
    ULONG signalMask = 0;
    Prefs* prefs = nullptr;  // the record being edited, not owned
    // The sentence that refuses a server setting, empty for one that names a server; null takes any.
    std::string (*serverRefusal)(std::string_view setting) = nullptr;
    // The same for a proxy setting.
    std::string (*proxyRefusal)(std::string_view setting) = nullptr;
};

// Builds and opens the window over prefs, belonging to owner (null: a window of its own); the
// server field shows serverInUse while it is empty. Success in ok.
void openPrefsWindow(PrefsWindow& prefsWindow, Prefs& prefs, Window* owner = nullptr,
                     const std::string& serverInUse = std::string());
// Runs until the user leaves with Save (the button or Return), Cancel (the button or Escape) or
// the close gadget; saved tells which. Save takes a leading "~" for the home directory, offers to
// create a directory that is not there yet, and keeps the window open until it has one. The
// certificate file is kept as typed; an empty field trusts the system's authorities only. A proxy
// must read as http://[user[:password]@]host[:port]; an empty field leaves the choice to
// http_proxy and https_proxy.
void runPrefsWindow(PrefsWindow& prefsWindow);
// Disposes of the window object, if any; safe after a failed open.
void closePrefsWindow(PrefsWindow& prefsWindow);
