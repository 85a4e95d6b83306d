// Start-up, main loop and shut-down of the application.
#pragma once

#include "platform/dos/dos.h"

struct WindowSession;

// Always 0.
LONG runApplication();
// Serves both windows until the main window is closed.
void runMainLoop(WindowSession& session);
