// The progress of a transfer within the action that runs it, reported to the person.
#pragma once

#include "platform/dos/dos.h"

struct AppContext;

// Where the transfer under way stands within its action, so that a batch fills one gauge.
struct ActionProgress {
    QUAD doneBefore = 0;  // bytes of the action's files before the one in transfer
    QUAD total = 0;       // bytes of the whole action; 0: the transfer alone (its sizeHint)
};

// The ProgressCallback of every transfer: its bytes, placed within the owner's action, go to the
// owner's Reporter; 1 when the person asked to stop.
LONG reportTransferProgress(AppContext* owner, QUAD current, QUAD maximum);
