// Start-up (context, preferences, the first-run path request, the first refresh) and shut-down.
#include "app/run_application.h"

#include <memory>

#include "app/app_context.h"
#include "app/prefs_session.h"
#include "app/refresh_mirror.h"
#include "ui/window_events.h"

namespace {

bool askForMirrorPath(GuiContext& gui) {
    EasyStruct request;
    request.es_Title = "RavelportGUI";
    request.es_TextFormat =
        "Please select a path where the local Ravelport files will be stored\nFor Example: '~/ravelport'";
    request.es_GadgetFormat = "OK|Abort";
    return EasyRequest(gui.mainWindow, &request) == 1;
}

// The first-run loop: false when the user gave up or the preferences window could not be had.
bool obtainMirrorPath(AppContext& app) {
    GuiContext& gui = *app.gui;
    while (!app.prefs->mirrorPath) {
        busyPointerOn(gui);
        const bool agreed = askForMirrorPath(gui);
        busyPointerOff(gui);
        if (!agreed || !showPrefsWindow(app)) return false;
    }
    return true;
}

}  // namespace

LONG runApplication() {
    auto app = std::make_unique<AppContext>();
    createAppContext(*app);
    if (!app->ok) {
        destroyAppContext(*app);
        return 0;
    }
    setStatusText(*app->gui, "Loading prefs...");
    readPrefs(*app->prefs);
    if (!obtainMirrorPath(*app)) {
        destroyAppContext(*app);
        return 0;
    }
    // The first refresh can be stopped like any transfer; the commands wait until it has ended.
    setControlsBusy(*app->gui);
    refreshMirror(*app);
    setControlsIdle(*app->gui);
    runMainLoop(*app);
    destroyAppContext(*app);
    return 0;
}
