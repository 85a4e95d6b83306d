// Doubles that record each call with the state of the controls at that moment.
#include "recorded_commands.h"

#include "app/app_context.h"
#include "app/entry_commands.h"
#include "app/refresh_mirror.h"
#include "platform/toolkit/toolkit_testing.h"
#include "ui/search.h"

namespace {

std::string controlState(GuiContext& gui) {
    const bool commandsDisabled = tkIsDisabled(gui.openButton);
    const bool stopDisabled = tkIsDisabled(gui.stopButton);
    std::string state = !commandsDisabled && stopDisabled  ? "idle"
                        : commandsDisabled && !stopDisabled ? "busy"
                        : commandsDisabled && stopDisabled  ? "initial"
                                                            : "mixed";
    if (tkBusyPointer(gui.mainWindowObject)) state += "+pointer";
    return state;
}

void record(GuiContext& gui, const char* name) { recordedCommands().push_back(std::string(name) + " " + controlState(gui)); }

}  // namespace

std::vector<std::string>& recordedCommands() {
    static std::vector<std::string> calls;
    return calls;
}

// Reports one step of progress, as its index download does, so the person can act during it.
LONG refreshMirror(AppContext& app, bool) {
    record(*app.gui, "refreshMirror");
    return app.reporter->showProgress(1, 2) ? 0 : 1;
}

BYTE downloadSelected(AppContext& app, RepoEntry*) {
    record(*app.gui, "downloadSelected");
    return -1;
}

BYTE downloadSelectedReadme(AppContext& app, RepoEntry*) {
    record(*app.gui, "downloadSelectedReadme");
    return 0;
}

// Reports one step of progress, as a transfer does, so the person can act during it; a stop
// shows as "stopped" in the status line.
LONG downloadChanged(AppContext& app, RepoDir&) {
    record(*app.gui, "downloadChanged");
    if (!app.reporter->showProgress(1, 2)) return 1;
    app.reporter->showStatus("stopped");
    return -1;
}

LONG downloadNewAndChanged(AppContext& app, RepoDir&) {
    record(*app.gui, "downloadNewAndChanged");
    return 1;
}

void deleteObsolete(AppContext& app, RepoDir&, Removal removal) {
    record(*app.gui, removal == Removal::ToTrash ? "deleteObsolete" : "deleteObsolete for good");
}

void openSelected(AppContext& app, RepoEntry*) { record(*app.gui, "openSelected"); }

void showSelectedReadme(AppContext& app, RepoEntry*) { record(*app.gui, "showSelectedReadme"); }

void runSearch(GuiContext& gui, RepoDir&) { record(gui, "runSearch"); }

void reportEndedOpeners(AppContext&) {}
