// The main loop: one Wait on both windows, then every queued input dispatched by its CommandId.
#include <memory>

#include "app/app_context.h"
#include "app/entry_commands.h"
#include "app/refresh_mirror.h"
#include "app/run_application.h"
#include "ui/entry_list.h"
#include "ui/prefs_window.h"
#include "ui/search.h"
#include "ui/window_events.h"

namespace {

// EasyRequest numbers the leftmost gadget 1 and the rightmost 0, so OK gives 1 and Abort gives 0;
// reordering the labels would change what the test accepts.
bool confirmDeleteObsolete(GuiContext& gui) {
    EasyStruct request;
    request.es_Title = "RavelportGUI";
    request.es_TextFormat = "Are you sure? This will delete all obsolete files from your hard disk";
    request.es_GadgetFormat = "OK|Abort";
    return EasyRequest(gui.mainWindow, &request) == 1;
}

void runPrefsSequence(AppContext& app) {
    GuiContext& gui = *app.gui;
    busyPointerOn(gui);
    auto prefsWindow = std::make_unique<PrefsWindow>();
    openPrefsWindow(*prefsWindow, *app.prefs);
    if (!prefsWindow->ok) {
        // A failed open is closed too, so closePrefsWindow has to cope with a window that was only
        // partly set up.
        closePrefsWindow(*prefsWindow);
        busyPointerOff(gui);
        return;
    }
    runPrefsWindow(*prefsWindow);
    closePrefsWindow(*prefsWindow);
    prefsWindow.reset();
    // The refresh comes after the window is closed and its object freed, and still under the busy
    // pointer, which goes off last.
    if (app.prefs->saved) refreshMirror(app);
    busyPointerOff(gui);
}

// Runs the command behind one result of pollMainWindow; false for the close gadget.
bool dispatchMainWindow(AppContext& app, LONG result) {
    GuiContext& gui = *app.gui;
    switch (result) {
    case 2:
        return false;
    case CMD_DOWNLOAD_CHANGED:
        setControlsBusy(gui);
        downloadChanged(app, *app.tree);
        // The batch's result is not looked at: one that was stopped or ended early may already
        // have fetched some files, so the list is rebuilt either way.
        rebuildEntryList(gui, *app.tree);
        setControlsIdle(gui);
        break;
    case CMD_DELETE_OBSOLETE:
        setControlsBusy(gui);
        if (confirmDeleteObsolete(gui)) {
            deleteObsolete(app, *app.tree);
            rebuildEntryList(gui, *app.tree);
        }
        setControlsIdle(gui);
        break;
    case CMD_OPEN:
        setControlsBusy(gui);
        openSelected(app);
        setControlsIdle(gui);
        break;
    case CMD_DOWNLOAD:
        setControlsBusy(gui);
        downloadSelected(app);
        downloadSelectedReadme(app);
        setControlsIdle(gui);
        break;
    case CMD_README:
        setControlsBusy(gui);
        showSelectedReadme(app);
        setControlsIdle(gui);
        break;
    case CMD_VIEW:
        rebuildEntryList(gui, *app.tree);
        break;
    case CMD_PREFS:
        runPrefsSequence(app);
        break;
    case CMD_SEARCH:
        openSearchWindow(gui);
        break;
    default:
        break;
    }
    return true;
}

}  // namespace

void runMainLoop(AppContext& app) {
    GuiContext& gui = *app.gui;
    bool quit = false;
    while (!quit) {
        // One signal can stand for several queued messages, so after each wake both windows are
        // polled until they return 1, meaning nothing is left. The masks are read again on each
        // round.
        Wait(gui.mainSignalMask | gui.searchSignalMask);
        // A close sets quit without leaving this loop: inputs queued behind it are still
        // dispatched, and the search window is polled once more before the function returns.
        for (LONG result = pollMainWindow(gui); result != 1; result = pollMainWindow(gui))
            if (!dispatchMainWindow(app, result)) quit = true;
        for (LONG result = pollSearchWindow(gui); result != 1; result = pollSearchWindow(gui)) {
            // Polling goes on after the close, so pollSearchWindow must return 1 for a closed
            // search window, or this loop would not end.
            if (result == 2)
                closeSearchWindow(gui);
            else if (result == CMD_SEARCH_RUN)
                runSearch(gui, *app.tree);
        }
    }
}
