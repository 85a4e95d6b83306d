// The bounds on every wait of a transfer, lowered by tests so that no test waits 30 seconds.
#pragma once

#include "platform/dos/dos.h"

struct TransferLimits {
    LONG resolveMilliseconds = 5000;  // TRY_AGAIN answers are retried for this long, one Delay(5) a retry
    LONG connectMilliseconds = 30000; // a pending connect
    LONG idleMilliseconds = 30000;    // no byte received, or none sent, for this long
    LONG redirectsInARow = 10;
};

// The limits in force; tests assign to it and restore the defaults afterwards.
TransferLimits& transferLimits();
