// The bounds on every wait of a transfer, lowered by tests so that no test waits 30 seconds, and
// the clock they are measured on.
#pragma once

#include "platform/dos/dos.h"

struct TransferLimits {
    LONG resolveMilliseconds = 5000;  // TRY_AGAIN answers are retried for this long, one Delay(5) a retry
    LONG connectMilliseconds = 30000; // a pending connect, and the TLS handshake after it
    // No byte received, or none sent, for this long; and the whole response header block must have
    // arrived this long after its request went out, however the server spaces its bytes.
    LONG idleMilliseconds = 30000;
    // A body that brings fewer bytes than this a second, averaged over stallMilliseconds, has
    // stalled: a server feeding a trickle to keep the idle limit from ending the transfer. The
    // slowest links still in use (a 2G mobile connection, a long modem line) carry several KB a
    // second, and a minute rides out the pauses of a congested route, so an honest link passes.
    LONG minimumBytesPerSecond = 1024;
    LONG stallMilliseconds = 60000;
    LONG redirectsInARow = 10;
};

// The limits in force; tests assign to it and restore the defaults afterwards.
TransferLimits& transferLimits();

// Milliseconds of the platform's up time (GetUpTime): what every deadline of a transfer is
// measured on, so that the tests' virtual clock counts for it too.
QUAD transferClock();
