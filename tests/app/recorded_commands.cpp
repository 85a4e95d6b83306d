// Doubles that record each call with the state of the controls at that moment.
#include "recorded_commands.h"

#include "app/app_context.h"
#include "app/entry_commands.h"
#include "app/refresh_mirror.h"
#include "platform/toolkit/toolkit_testing.h"
#include "ui/gui_context.h"
#include "ui/search.h"

namespace {

// The commands see no window, so the state is read from the open main window itself.
std::string controlState() {
    Object* main = nullptr;
    for (Object* window : tkOpenWindows())
        if (tkWindowTitle(window) == "RavelportGUI") main = window;
    if (!main) return "windowless";
    const bool commandsDisabled = tkIsDisabled(tkFindGadgetById(main, CMD_OPEN));
    const bool stopDisabled = tkIsDisabled(tkFindGadgetById(main, CMD_STOP));
    std::string state = !commandsDisabled && stopDisabled  ? "idle"
                        : commandsDisabled && !stopDisabled ? "busy"
                        : commandsDisabled && stopDisabled  ? "initial"
                                                            : "mixed";
    if (tkBusyPointer(main)) state += "+pointer";
    return state;
}

void record(const char* name) { recordedCommands().push_back(std::string(name) + " " + controlState()); }

}  // namespace

std::vector<std::string>& recordedCommands() {
    static std::vector<std::string> calls;
    return calls;
}

// Reports one step of progress, as its index download does, so the person can act during it.
LONG refreshMirror(AppContext& app, bool) {
    record("refreshMirror");
    return app.reporter->showProgress(1, 2) ? 0 : 1;
}

BYTE downloadSelected(AppContext& app, RepoEntry*) {
    record("downloadSelected");
    return -1;
}

BYTE downloadSelectedReadme(AppContext& app, RepoEntry*) {
    record("downloadSelectedReadme");
    return 0;
}

// Reports one step of progress, as a transfer does, so the person can act during it; a stop
// shows as "stopped" in the status line.
LONG downloadChanged(AppContext& app, RepoDir&) {
    record("downloadChanged");
    if (!app.reporter->showProgress(1, 2)) return 1;
    app.reporter->showStatus("stopped");
    return -1;
}

LONG downloadNewAndChanged(AppContext& app, RepoDir&) {
    record("downloadNewAndChanged");
    return 1;
}

void deleteObsolete(AppContext& app, RepoDir&, Removal removal) {
    record(removal == Removal::ToTrash ? "deleteObsolete" : "deleteObsolete for good");
}

void openSelected(AppContext& app, RepoEntry*) { record("openSelected"); }

void showSelectedReadme(AppContext& app, RepoEntry*) { record("showSelectedReadme"); }

void runSearch(GuiContext& gui, RepoDir&) { record("runSearch"); }

void reportEndedOpeners(AppContext&) {}
