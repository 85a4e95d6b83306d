// The mirror's exclusive lock, held around whatever changes the mirror: one program at a time.
#include "app/mirror_hold.h"

#include "app/app_context.h"

MirrorHold::MirrorHold(AppContext& app) : app_(app) {
    if (app.mirrorLock || !app.prefs || !app.prefs->mirrorPath) return;
    app.mirrorLock.reset(Lock(app.prefs->mirrorPath->c_str(), EXCLUSIVE_LOCK));
    taken_ = app.mirrorLock != nullptr;
    inUse_ = !taken_ && IoErr() == ERROR_OBJECT_IN_USE;
}

MirrorHold::~MirrorHold() {
    if (taken_) app_.mirrorLock.reset();
}

bool reportMirrorInUse(AppContext& app, const MirrorHold& hold) {
    if (!hold.inUse()) return false;
    Outcome outcome;
    outcome.kind = OutcomeKind::MirrorInUse;
    outcome.path = app.prefs->mirrorPath.value_or("");
    app.reporter->showOutcome(outcome);
    return true;
}
