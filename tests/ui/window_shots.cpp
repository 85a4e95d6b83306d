// Grabs the main window (the example tree under "All" before and after its comparison, every
// branch open), the search window and the preferences window to PNG files in the directory given
// as the only argument.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app_context.h"
#include "example_tree.h"
#include "platform/toolkit/startup.h"
#include "platform/toolkit/toolkit_testing.h"
#include "ui/entry_list.h"
#include "ui/main_window.h"
#include "ui/prefs_window.h"
#include "ui/window_events.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    std::filesystem::create_directories(directory);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!openToolkit(argc, argv)) return 1;
    bool grabbed = true;
    {
        AppContext app;
        app.tree = std::make_unique<RepoDir>();
        GuiContext gui;
        createGui(gui);
        if (!gui.ok) return 1;
        gui.owner = &app;
        app.reporter = gui.reporter.get();
        buildExampleTree(*app.tree);
        // Before any comparison the local files show without colours, and the line says why.
        app.notComparedReason = "Could not connect to 127.0.0.1:8408 — check the server in Prefs";
        rebuildEntryList(gui, *app.tree);
        grabbed &= tkGrabWindow(gui.mainWindowObject, directory + "/main_window_not_compared.png");
        app.treeCompared = true;
        rebuildEntryList(gui, *app.tree);
        setControlsIdle(gui);
        SetGadgetAttrs(gui.listGadget, gui.mainWindow, nullptr, {{LISTBROWSER_Labels, nullptr}});
        ShowAllListBrowserChildren(gui.mainList.get());
        SetGadgetAttrs(gui.listGadget, gui.mainWindow, nullptr, {{LISTBROWSER_Labels, gui.mainList.get()}});
        setGaugeMax(gui, 100);
        setGaugeLevel(gui, 40);
        grabbed &= tkGrabWindow(gui.mainWindowObject, directory + "/main_window_all.png");

        openSearchWindow(gui);
        tkTypeText(gui.searchTextGadget, "foo");
        grabbed &= tkGrabWindow(gui.searchWindowObject, directory + "/search_window.png");
        closeSearchWindow(gui);

        Prefs prefs;
        prefs.mirrorPath = "Work:ravelport/";
        prefs.server = "ravelport.example.org";
        PrefsWindow prefsWindow;
        openPrefsWindow(prefsWindow, prefs, gui.mainWindow, "127.0.0.1:8408");
        grabbed &= prefsWindow.ok && tkGrabWindow(prefsWindow.windowObject, directory + "/prefs_window.png");
        closePrefsWindow(prefsWindow);
        // Without a server of its own the field shows the one in use.
        prefs.server.reset();
        openPrefsWindow(prefsWindow, prefs, gui.mainWindow, "127.0.0.1:8408");
        grabbed &= prefsWindow.ok && tkGrabWindow(prefsWindow.windowObject, directory + "/prefs_window_default_server.png");
        closePrefsWindow(prefsWindow);

        clearEntryRows(gui);
        destroyGui(gui);
    }
    closeToolkit();
    return grabbed ? 0 : 1;
}
