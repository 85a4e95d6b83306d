// Creating and destroying the application record in their fixed orders.
#include "app/app_context.h"

#include "ui/main_window.h"

namespace {

// windowlessReporter null: the windows are built and report.
void createContext(AppContext& app, Reporter* windowlessReporter, const std::optional<WindowBox>& mainWindowBox) {
    app.ok = true;
    app.indexText.clear();
    app.indexFile = nullptr;
    app.sizeHint = 0;
    app.savedDir = GetCurrentDir();
    app.gui.reset();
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

    if (windowlessReporter) {
        app.reporter = windowlessReporter;
    } else {
        app.gui = std::make_unique<GuiContext>();
        createGui(*app.gui, mainWindowBox);
        if (!app.gui->ok) return fail();
        app.gui->owner = &app;
        app.reporter = app.gui->reporter.get();
    }

    app.prefs = std::make_unique<Prefs>();
}

}  // namespace

void createAppContext(AppContext& app, const std::optional<WindowBox>& mainWindowBox) {
    createContext(app, nullptr, mainWindowBox);
}

void createWindowlessAppContext(AppContext& app, Reporter& reporter) { createContext(app, &reporter, std::nullopt); }

void destroyAppContext(AppContext& app) {
    app.reporter = nullptr;
    app.mirrorLock.reset();
    app.keptConnection.reset();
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
        // Should the start directory refuse to be entered again, sys: stays current, still locked.
        UnLock(CurrentDir(app.savedDir));
        app.sysDirCurrent = false;
    }
    app.tree.reset();
    app.prefs.reset();
}
