// One showing of the preferences window, over the main window, which takes no input meanwhile.
#include "ui/prefs_session.h"

#include <memory>
#include <optional>
#include <string>

#include "http/proxy_setting.h"
#include "http/repository_server.h"
#include "ui/prefs_window.h"
#include "ui/window_events.h"
#include "ui/window_session.h"

namespace {

// The server the program talks to while the preferences name none.
std::string defaultServerText() {
    const std::optional<RepositoryServer> server = repositoryServer(nullptr);
    return server ? serverText(*server) : std::string();
}

}  // namespace

bool showPrefsWindow(WindowSession& session) {
    GuiContext& gui = session.gui;
    busyPointerOn(gui);
    auto prefsWindow = std::make_unique<PrefsWindow>();
    openPrefsWindow(*prefsWindow, *session.app.prefs, gui.mainWindow, defaultServerText());
    prefsWindow->serverRefusal = serverSettingRefusal;
    prefsWindow->proxyRefusal = proxySettingRefusal;
    if (prefsWindow->ok) runPrefsWindow(*prefsWindow);
    const bool opened = prefsWindow->ok;
    closePrefsWindow(*prefsWindow);
    busyPointerOff(gui);
    return opened;
}
