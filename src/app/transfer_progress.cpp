// The progress of a transfer within the action that runs it, reported to the person.
#include "app/transfer_progress.h"

#include <algorithm>

#include "app/app_context.h"
#include "http/rate_limit.h"

namespace {

// Often enough to follow the speed, seldom enough to read.
constexpr QUAD PACE_EVERY_TICKS = TICKS_PER_SECOND / 2;

// Counts the bytes that arrived. A transfer tells its count so far, which begins again for the
// next file (doneBefore moved on) and for a retry (the count fell), and for the rest of a partial
// file counts the bytes it holds already; the call that ends a body passes a maximum.
void noteArrived(ActionProgress& action, QUAD current, QUAD maximum, QUAD resumedFrom) {
    if (action.transferFrom != action.doneBefore) {
        action.transferFrom = action.doneBefore;
        action.counting = false;
    }
    // The index's reads pass its length as their maximum; only a call that reaches it ends the body.
    const bool ended = maximum > 0 && current >= maximum;
    if (ended || (action.counting && current < action.inTransfer)) action.counting = false;
    if (ended) return;
    if (!action.counting) {
        // Calls before the body's first bytes tell 0.
        if (current <= 0) return;
        action.inTransfer = current >= resumedFrom ? resumedFrom : 0;
        action.counting = true;
    }
    action.arrived += current - action.inTransfer;
    action.inTransfer = current;
}

void reportPace(AppContext& app, QUAD done, QUAD total) {
    ActionProgress& action = app.action;
    const QUAD tick = dosClockTicks();
    noteArrivedBytes(action.rate, tick, action.arrived);
    if (action.paceTick >= 0 && tick >= action.paceTick && tick - action.paceTick < PACE_EVERY_TICKS) return;
    action.paceTick = tick;
    // A gauge over a guessed size says nothing of the time still to come.
    const QUAD remaining = action.total == 0 && action.sizeUnknown ? -1 : total - done;
    const TransferPace pace = transferPace(action.rate, remaining);
    const std::string text = paceText(pace);
    if (text == action.shownPace) return;
    action.shownPace = text;
    if (app.reporter) app.reporter->showPace(pace);
}

}  // namespace

LONG reportTransferProgress(TransferContext* context, QUAD current, QUAD maximum) {
    // Every transfer of the program runs for the application record.
    AppContext* owner = static_cast<AppContext*>(context);
    const QUAD expected = std::max<QUAD>(owner->sizeHint, 1);
    // A transfer that passes its own maximum says how far it is; otherwise its bytes count
    // against the size the index gave, and a body longer than that fills the file's share only.
    QUAD inTransfer = 0;
    if (maximum > 0)
        inTransfer = static_cast<QUAD>(static_cast<double>(expected) * static_cast<double>(std::clamp<QUAD>(current, 0, maximum)) /
                                       static_cast<double>(maximum));
    else
        inTransfer = std::clamp<QUAD>(current, 0, expected);
    ActionProgress& action = owner->action;
    if (maximum <= 0 && current > expected) action.sizeUnknown = true;
    const QUAD total = action.total > 0 ? action.total : expected;
    const QUAD done = std::min(action.doneBefore + inTransfer, total);
    noteArrived(action, current, maximum, owner->resumedFrom);
    reportPace(*owner, done, total);
    return owner->reporter && owner->reporter->showProgress(done, total) ? 1 : 0;
}
