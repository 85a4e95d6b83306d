// Creating and destroying the application record in their fixed orders.
#include "app/app_context.h"

void createAppContext(AppContext& app, Reporter* reporter) {
    app.ok = true;
    app.indexText.clear();
    app.indexFile = nullptr;
    app.sizeHint = 0;
    app.savedDir = GetCurrentDir();
    app.prefs.reset();
    app.tree.reset();
    app.reporter = nullptr;
    auto fail = [&app] { app.ok = false; };

    app.tree = std::make_unique<RepoDir>();

    FileLock* sysLock = Lock("sys:", SHARED_LOCK);
    if (!sysLock) return fail();
    if (!CurrentDir(sysLock) && IoErr() != 0) {
        UnLock(sysLock);
        return fail();
    }
    app.sysDirCurrent = true;
    app.reporter = reporter;

    app.prefs = std::make_unique<Prefs>();
}

void destroyAppContext(AppContext& app) {
    app.reporter = nullptr;
    app.mirrorLock.reset();
    app.keptConnection.reset();
    app.indexText = {};
    if (app.indexFile) {
        Close(app.indexFile);
        app.indexFile = nullptr;
    }
    if (app.sysDirCurrent) {
        // Should the start directory refuse to be entered again, sys: stays current, still locked.
        UnLock(CurrentDir(app.savedDir));
        app.sysDirCurrent = false;
    }
    app.tree.reset();
    app.prefs.reset();
}
