// The default screen and the pens of its colour map: exact colours shared with a use count.
#pragma once

#include <QColor>

#include "platform/toolkit/toolkit.h"

// The one public screen every window opens on.
Screen* defaultScreen();
// The colour a pen draws with; black for a pen that is not held.
QColor penColour(ULONG pen);
// True when the pen is held (a fixed pen of the screen or one obtained).
bool penIsHeld(LONG pen);
// Lets the screen give out at most this many pens beyond its fixed ones (-1: as many as it has).
void limitObtainablePens(int obtainablePens);
// The pens obtained and not yet released.
int obtainedPens();
