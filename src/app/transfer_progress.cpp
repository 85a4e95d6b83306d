// The progress of a transfer within the action that runs it, reported to the person.
#include "app/transfer_progress.h"

#include <algorithm>

#include "app/app_context.h"

LONG reportTransferProgress(AppContext* owner, QUAD current, QUAD maximum) {
    const QUAD expected = std::max<QUAD>(owner->sizeHint, 1);
    // A transfer that passes its own maximum says how far it is; otherwise its bytes count
    // against the size the index gave, and a body longer than that fills the file's share only.
    QUAD inTransfer = 0;
    if (maximum > 0)
        inTransfer = static_cast<QUAD>(static_cast<double>(expected) * static_cast<double>(std::clamp<QUAD>(current, 0, maximum)) /
                                       static_cast<double>(maximum));
    else
        inTransfer = std::clamp<QUAD>(current, 0, expected);
    const ActionProgress& action = owner->action;
    const QUAD total = action.total > 0 ? action.total : expected;
    const QUAD done = std::min(action.doneBefore + inTransfer, total);
    return owner->reporter && owner->reporter->showProgress(done, total) ? 1 : 0;
}
