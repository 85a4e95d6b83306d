// The progress of a transfer within the action that runs it, reported to the person.
#pragma once

#include <string>

#include "app/transfer_rate.h"
#include "platform/dos/dos.h"

struct TransferContext;

// Where the transfer under way stands within its action, so that a batch fills one gauge, and
// how fast the action's bytes arrive.
struct ActionProgress {
    QUAD doneBefore = 0;  // bytes of the action's files before the one in transfer
    QUAD total = 0;       // bytes of the whole action; 0: the transfer alone (its sizeHint)
    // What has arrived: the bytes of the whole action, and what the transfer under way had told
    // (for the file that doneBefore began, while counting).
    QUAD arrived = 0;
    QUAD inTransfer = 0;
    QUAD transferFrom = 0;
    bool counting = false;
    bool sizeUnknown = false;  // the transfer alone has passed its sizeHint, which was a guess
    TransferRate rate{};
    QUAD paceTick = -1;        // when the pace was last worked out
    std::string shownPace{};   // and what it said
};

// The ProgressCallback of every transfer: its bytes, placed within the owner's action, go to the
// owner's Reporter, and the pace of the action as it changes; 1 when the person asked to stop.
LONG reportTransferProgress(TransferContext* owner, QUAD current, QUAD maximum);
