// The greeting screen shown instead of the application on 1 April 2008.
#pragma once

#include "platform/dos/dos.h"

struct Window;

constexpr LONG GREETING_DAY = 11048;  // 1 April 2008, counted from 1 January 1978

// Shows the greeting; starts the application itself when the window or the font cannot be had.
void showGreeting();
// The program's entry: the greeting on its day, the application on every other; always 0.
int programEntry();

// Test seam: called with the greeting's window after the white fill (step 0) and after the
// pause of each of the three texts (steps 1 to 3); null removes it.
using GreetingStepHook = void (*)(Window* window, int step);
void setGreetingStepHook(GreetingStepHook hook);
