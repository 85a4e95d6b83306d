// Finding the fuel gauge of a window, which has no gadget ID and no label to find it by.
#pragma once

#include "platform/toolkit.h"

// The first fuel gauge in the window object; null when it has none.
Object* findFuelGauge(Object* windowObject);
