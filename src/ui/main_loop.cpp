// The main loop: one Wait on both windows, then every queued input dispatched by its CommandId.
#include <string>

#include "app/entry_commands.h"
#include "app/obsolete_files.h"
#include "app/outcome.h"
#include "app/refresh_mirror.h"
#include "app/version.h"
#include "ui/entry_list.h"
#include "ui/prefs_session.h"
#include "ui/run_application.h"
#include "ui/search.h"
#include "ui/window_events.h"
#include "ui/window_session.h"

namespace {

// The destructive choice comes first; the one marked default, which Return presses, keeps the files.
bool confirm(GuiContext& gui, const std::string& question, const char* gadgets) {
    EasyStruct request;
    request.es_Title = "RavelportGUI";
    request.es_TextFormat = question.c_str();
    request.es_GadgetFormat = gadgets;
    return EasyRequest(gui.mainWindow, &request) == 1;
}

// Asks first whenever there is something to delete; otherwise the command itself says why not.
// Where no trash can take the files, the question says so and asks before deleting them for good.
void runDeleteObsolete(WindowSession& session) {
    AppContext& app = session.app;
    const std::string mirrorPath = app.prefs->mirrorPath.value_or("");
    const ObsoleteFiles obsolete = countObsoleteFiles(*app.tree, mirrorPath);
    Removal removal = Removal::ToTrash;
    if (app.treeCompared && anythingToDelete(obsolete)) {
        // Unfinished downloads alone go for good anyway: they are the program's own.
        if (obsolete.files + obsolete.readmes > 0 && !mirrorHasTrash(mirrorPath.c_str())) {
            const std::string question = deleteForGoodQuestion(obsolete, mirrorPath, noTrashText(IoErr()));
            if (!confirm(session.gui, question, "Delete for Good|*Keep")) return;
            removal = Removal::ForGood;
        } else if (!confirm(session.gui, deleteObsoleteQuestion(obsolete, mirrorPath), "OK|*Abort")) {
            return;
        }
    }
    deleteObsolete(app, *app.tree, removal);
}

void runRefresh(WindowSession& session) {
    setControlsBusy(session.gui);
    refreshMirror(session.app);
    setControlsIdle(session.gui);
}

void runPrefsSequence(WindowSession& session) {
    if (showPrefsWindow(session) && session.app.prefs->saved) runRefresh(session);
}

void showAbout(GuiContext& gui) {
    EasyStruct request;
    request.es_Title = "About RavelportGUI";
    request.es_TextFormat = versionText();
    request.es_GadgetFormat = "OK";
    EasyRequest(gui.mainWindow, &request);
}

// The help text, which needs nothing but the window; from it the manual page in the desktop's help viewer.
void showHelp(WindowSession& session) {
    EasyStruct request;
    request.es_Title = "RavelportGUI Help";
    request.es_TextFormat =
        "RavelportGUI keeps a local mirror of a software repository. Each archive is marked:\n"
        "\u2713 Equal: on disk with the index's size\n"
        "\u21bb Changed: on disk with another size\n"
        "+ New: on the server, not on disk yet\n"
        "\u2717 Obsolete: on disk, no longer on the server\n\n"
        "F5 reads the mirror again, Ctrl+F searches, Return opens the selected archive, Escape stops a "
        "transfer, F10 opens the menus, and Alt with an underlined letter runs that command.\n\n"
        "The whole manual: man ravelportgui";
    request.es_GadgetFormat = "Manual Page|*OK";
    if (EasyRequest(session.gui.mainWindow, &request) != 1) return;
    const std::string command = "wbrun man:ravelportgui(1)";
    if (SystemTags(command.c_str(), SYS_Asynch, true) == 0)
        session.app.openers.push_back(PendingOpen{command, "the manual page"});
}

// Runs a command that may transfer between the busy and the idle controls.
template <class Command>
void runBusy(GuiContext& gui, Command command) {
    setControlsBusy(gui);
    command();
    setControlsIdle(gui);
}

// Runs the command behind one result of pollMainWindow; false when the program is to end.
bool dispatchMainWindow(WindowSession& session, LONG result) {
    AppContext& app = session.app;
    GuiContext& gui = session.gui;
    switch (result) {
    case 2:
        return false;
    case CMD_QUIT:
        return false;
    case CMD_REFRESH:
        runRefresh(session);
        break;
    case CMD_ABOUT:
        showAbout(gui);
        break;
    case CMD_HELP:
        showHelp(session);
        break;
    case CMD_DOWNLOAD_CHANGED:
        runBusy(gui, [&] { downloadChanged(app, *app.tree); });
        break;
    case CMD_DOWNLOAD_NEW_CHANGED:
        runBusy(gui, [&] { downloadNewAndChanged(app, *app.tree); });
        break;
    case CMD_DELETE_OBSOLETE:
        runBusy(gui, [&] { runDeleteObsolete(session); });
        break;
    case CMD_OPEN:
        runBusy(gui, [&] { openSelected(app, selectedEntry(gui)); });
        break;
    case CMD_DOWNLOAD:
        runBusy(gui, [&] { downloadSelected(app, selectedEntry(gui)); });
        break;
    case CMD_README:
        runBusy(gui, [&] { showSelectedReadme(app, selectedEntry(gui)); });
        break;
    case CMD_VIEW:
        rebuildEntryList(gui, *app.tree);
        break;
    case CMD_PREFS:
        runPrefsSequence(session);
        break;
    case CMD_SEARCH:
        openSearchWindow(gui);
        break;
    default:
        break;
    }
    // The window was closed during a transfer, which stopped it; now that it has ended, so does the program.
    return !gui.closeRequested;
}

}  // namespace

void runMainLoop(WindowSession& session) {
    AppContext& app = session.app;
    GuiContext& gui = session.gui;
    // A close during the first refresh has stopped it, and the program ends without more input.
    bool quit = gui.closeRequested;
    while (!quit) {
        // A request to end from the host (a logout, a kill) ends the program as Quit does.
        if (Wait(gui.mainSignalMask | gui.searchSignalMask | CommandEndSignal() | SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C)
            break;
        reportEndedOpeners(app);
        for (LONG result = pollMainWindow(gui); result != 1; result = pollMainWindow(gui))
            if (!dispatchMainWindow(session, result)) quit = true;
        for (LONG result = pollSearchWindow(gui); result != 1; result = pollSearchWindow(gui)) {
            if (result == 2)
                closeSearchWindow(gui);
            else if (result == CMD_SEARCH_RUN)
                runSearch(gui, *app.tree);
        }
    }
}
