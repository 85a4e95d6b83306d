// Start-up (context, preferences, the first-run path request, the first refresh) and shut-down.
#include "ui/run_application.h"

#include <memory>
#include <optional>

#include "app/refresh_mirror.h"
#include "ui/main_window.h"
#include "ui/prefs_session.h"
#include "ui/window_events.h"
#include "ui/window_session.h"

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
bool obtainMirrorPath(WindowSession& session) {
    GuiContext& gui = session.gui;
    while (!session.app.prefs->mirrorPath) {
        busyPointerOn(gui);
        const bool agreed = askForMirrorPath(gui);
        busyPointerOff(gui);
        if (!agreed || !showPrefsWindow(session)) return false;
    }
    return true;
}

// The main window opens where the person left it next time; the state file is written only when
// the place changed, or holds none yet.
void keepMainWindowBox(GuiContext& gui, const std::optional<WindowBox>& kept) {
    const WindowBox box = mainWindowBox(gui);
    if (kept != box) writeWindowState(box);
}

}  // namespace

LONG runApplication() {
    auto session = std::make_unique<WindowSession>();
    // The preferences are read before the window opens, so that it opens where it was left.
    Prefs prefs;
    readPrefs(prefs);
    const std::optional<WindowBox> kept = readWindowState();
    // Older versions kept the place in the preferences file: it is taken from there until the state file has one.
    createWindowSession(*session, kept ? kept : prefs.mainWindow);
    if (!session->ok) {
        destroyWindowSession(*session);
        return 0;
    }
    AppContext& app = session->app;
    GuiContext& gui = session->gui;
    setStatusText(gui, "Loading prefs...");
    *app.prefs = std::move(prefs);
    if (!obtainMirrorPath(*session)) {
        destroyWindowSession(*session);
        return 0;
    }
    // From here a logout or a kill stops a transfer as Stop does and ends the program, keeping its settings.
    CatchBreakSignals();
    // The first refresh can be stopped like any transfer; the commands wait until it has ended.
    setControlsBusy(gui);
    refreshMirror(app);
    setControlsIdle(gui);
    runMainLoop(*session);
    keepMainWindowBox(gui, kept);
    destroyWindowSession(*session);
    return 0;
}
