// Creating and destroying the window program's records in their fixed orders.
#include "ui/window_session.h"

#include "ui/main_window.h"

void createWindowSession(WindowSession& session, const std::optional<WindowBox>& mainWindowBox) {
    session.ok = false;
    createAppContext(session.app);
    if (!session.app.ok) return;
    createGui(session.gui, mainWindowBox);
    if (!session.gui.ok) return;
    session.gui.owner = &session.app;
    session.app.reporter = session.gui.reporter.get();
    session.ok = true;
}

void destroyWindowSession(WindowSession& session) {
    // The rows point into the tree, so the windows go first.
    session.app.reporter = nullptr;
    destroyGui(session.gui);
    session.gui.owner = nullptr;
    destroyAppContext(session.app);
    session.ok = false;
}
