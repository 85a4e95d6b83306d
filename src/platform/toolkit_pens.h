// The default screen and the pens of its colour map: exact colours shared with a use count.
#pragma once

#include <QColor>

#include "platform/toolkit.h"

// The one public screen every window opens on.
Screen* defaultScreen();
// The colour a pen draws with; black for a pen that is not held.
QColor penColour(ULONG pen);
// True when the pen is held (a fixed pen of the screen or one obtained).
bool penIsHeld(LONG pen);
