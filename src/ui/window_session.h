// The window program's records: the application record and the windows that show it.
#pragma once

#include <optional>

#include "app/app_context.h"
#include "prefs/prefs.h"
#include "ui/gui_context.h"

struct WindowSession {
    AppContext app;
    GuiContext gui;  // both windows: their owner is app, which reports through them
    bool ok = false;
};

// Builds the application record, then both windows, the main window open where box says
// (centred without one); afterwards ok says whether both were made. The window reports.
void createWindowSession(WindowSession& session, const std::optional<WindowBox>& mainWindowBox = std::nullopt);
// Releases the windows, then the application record; safe on a session whose creation stopped
// at any step.
void destroyWindowSession(WindowSession& session);
