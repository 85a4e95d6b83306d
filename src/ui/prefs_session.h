// One showing of the preferences window, over the main window, which takes no input meanwhile.
#pragma once

struct WindowSession;

// Opens, runs and closes the window; false when it could not be opened. Afterwards the Prefs
// record's saved says whether the person saved.
bool showPrefsWindow(WindowSession& session);
