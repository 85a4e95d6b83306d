// Start-up (context, preferences, the first-run path request, the first refresh) and shut-down.
#include "app/run_application.h"

#include <memory>
#include <optional>

#include "app/app_context.h"
#include "app/prefs_session.h"
#include "app/refresh_mirror.h"
#include "ui/main_window.h"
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

// The main window opens where the person left it next time; the state file is written only when
// the place changed, or holds none yet.
void keepMainWindowBox(AppContext& app, const std::optional<WindowBox>& kept) {
    const WindowBox box = mainWindowBox(*app.gui);
    if (kept != box) writeWindowState(box);
}

}  // namespace

LONG runApplication() {
    auto app = std::make_unique<AppContext>();
    // The preferences are read before the window opens, so that it opens where it was left.
    Prefs prefs;
    readPrefs(prefs);
    const std::optional<WindowBox> kept = readWindowState();
    // Older versions kept the place in the preferences file: it is taken from there until the state file has one.
    createAppContext(*app, kept ? kept : prefs.mainWindow);
    if (!app->ok) {
        destroyAppContext(*app);
        return 0;
    }
    setStatusText(*app->gui, "Loading prefs...");
    *app->prefs = std::move(prefs);
    if (!obtainMirrorPath(*app)) {
        destroyAppContext(*app);
        return 0;
    }
    // From here a logout or a kill stops a transfer as Stop does and ends the program, keeping its settings.
    CatchBreakSignals();
    // The first refresh can be stopped like any transfer; the commands wait until it has ended.
    setControlsBusy(*app->gui);
    refreshMirror(*app);
    setControlsIdle(*app->gui);
    runMainLoop(*app);
    keepMainWindowBox(*app, kept);
    destroyAppContext(*app);
    return 0;
}
