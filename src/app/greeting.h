// The greeting screen shown instead of the application on 1 April 2008.
#pragma once

#include "platform/dos/dos.h"

struct Window;

constexpr LONG GREETING_DAY = 11048;  // 1 April 2008, counted from 1 January 1978

// Shows the greeting; false when the window or the font cannot be had, and the application is
// to start instead.
bool showGreeting();

// Test seam: called with the greeting's window after the white fill (step 0) and after the
// pause of each of the three texts (steps 1 to 3); null removes it.
using GreetingStepHook = void (*)(Window* window, int step);
void setGreetingStepHook(GreetingStepHook hook);
