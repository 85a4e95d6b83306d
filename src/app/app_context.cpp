// Creating and destroying the application record in their fixed orders.
#include "app/app_context.h"

#include "ui/main_window.h"

void createAppContext(AppContext& app) {
    app.ok = true;
    app.indexText.clear();
    app.indexFile = nullptr;
    app.sizeHint = 0;
    app.savedDir = GetCurrentDir();
    app.gui.reset();
    app.prefs.reset();
    app.tree.reset();
    auto fail = [&app] { app.ok = false; };

    app.tree = std::make_unique<RepoDir>();

    FileLock* sysLock = Lock("sys:", SHARED_LOCK);
    if (!sysLock) return fail();
    CurrentDir(sysLock);
    app.sysDirCurrent = true;

    app.gui = std::make_unique<GuiContext>();
    createGui(*app.gui);
    if (!app.gui->ok) return fail();
    app.gui->owner = &app;

    app.prefs = std::make_unique<Prefs>();
}

void destroyAppContext(AppContext& app) {
    if (app.gui) {
        destroyGui(*app.gui);
        app.gui.reset();
    }
    app.indexText = {};
    if (app.indexFile) {
        Close(app.indexFile);
        app.indexFile = nullptr;
    }
    if (app.sysDirCurrent) {
        UnLock(CurrentDir(app.savedDir));
        app.sysDirCurrent = false;
    }
    app.tree.reset();
    app.prefs.reset();
}
