// The platform's start-up: the Qt application, the event pump and the wheel routing around the program.
#include "platform/toolkit/startup.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QStyleFactory>
#include <QWheelEvent>
#include <xcb/xcb.h>

#include "platform/dos/dos.h"
#include "platform/exec/event_pump.h"
#include "platform/toolkit/toolkit_console.h"
#include "platform/toolkit/toolkit_graphics.h"
#include "platform/toolkit/toolkit_input.h"
#include "platform/toolkit/toolkit_window.h"

namespace {

bool isPersonsInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

// Drops a person's input to a locked toolkit window (a click there raises the windows it waits
// for), tells a window of every Escape pressed in it, and turns every wheel event over a toolkit
// window into a wheel message for that window's hook.
class WheelRouter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType() || !isPersonsInput(event->type())) return false;
        WindowObject* window = windowOfWidget(static_cast<QWidget*>(watched));
        if (window && window->locked) {
            if (event->type() == QEvent::MouseButtonPress) raiseWindowsOwnedBy(*window);
            return true;
        }
        noticeEscape(watched, event);
        if (event->type() != QEvent::Wheel || !window || !window->isOpen) return false;
        const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
        InputMessage message;
        message.isWheel = true;
        message.wheel.WheelX = notches(window->wheelRemainder.rx(), -delta.x());
        message.wheel.WheelY = notches(window->wheelRemainder.ry(), -delta.y());
        if (message.wheel.WheelX != 0 || message.wheel.WheelY != 0) queueInput(*window, message);
        return true;
    }

private:
    // Qt counts 120 a notch, up positive; the hook gets whole notches, up negative. A fine-grained
    // wheel sends parts of a notch, which are gathered until they make a whole one.
    static WORD notches(int& remainder, int qtDelta) {
        if (qtDelta == 0) return 0;
        if ((remainder < 0) != (qtDelta < 0)) remainder = 0;
        remainder += qtDelta;
        const int whole = remainder / 120;
        remainder -= whole * 120;
        return static_cast<WORD>(whole);
    }
};

struct Toolkit {
    int argc = 1;
    char* argv[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> application;
    WheelRouter wheelRouter;
};

std::unique_ptr<Toolkit> toolkit;

bool isSet(const char* value) { return value && *value; }

bool displayCanBeHad() {
    if (isSet(std::getenv("QT_QPA_PLATFORM"))) return true;
    return isSet(std::getenv("DISPLAY")) || isSet(std::getenv("WAYLAND_DISPLAY"));
}

// Qt ends the process when the X server it was given cannot be reached, so that is asked first.
// Only where Qt would take X: on its own choice without Wayland, or when told "xcb".
bool qtWouldTakeX11() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (isSet(platform)) return std::string_view(platform).starts_with("xcb");
    return !isSet(std::getenv("WAYLAND_DISPLAY"));
}

bool x11ServerAnswers() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

}  // namespace

std::optional<std::string> displayProblem() {
    if (QCoreApplication::instance()) return std::nullopt;
    if (!displayCanBeHad()) return std::string("Cannot open a display: DISPLAY is not set; use --sync without a display\n");
    if (!qtWouldTakeX11() || x11ServerAnswers()) return std::nullopt;
    const char* display = std::getenv("DISPLAY");
    return "Cannot open the display " + std::string(isSet(display) ? display : "(none)") +
           "; use --sync without a display\n";
}

bool openToolkit(int argc, char** argv, std::string* problem) {
    if (toolkit) return true;
    if (std::optional<std::string> found = displayProblem()) {
        if (problem) *problem = std::move(*found);
        return false;
    }
    toolkit = std::make_unique<Toolkit>();
    static char fallbackName[] = "ravelportgui";
    toolkit->argv[0] = argc > 0 && argv && argv[0] ? argv[0] : fallbackName;
    // A host that made its own application object (a benchmark comparing with plain Qt) keeps it.
    if (!QCoreApplication::instance())
        toolkit->application = std::make_unique<QApplication>(toolkit->argc, toolkit->argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The desktop finds the program's entry and icon under the executable's own name, as installed.
    const QString name = QFileInfo(QString::fromLocal8Bit(toolkit->argv[0])).fileName();
    QGuiApplication::setDesktopFileName(name);
    QApplication::setWindowIcon(QIcon::fromTheme(name));
    // One look on every desktop, so what a person sees does not depend on the machine's theme.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    qApp->installEventFilter(&toolkit->wheelRouter);
    setEventPump(pumpToolkitEvents);
    openConsoleWindow();
    return true;
}

void closeToolkit() {
    if (!toolkit) return;
    setEventPump(nullptr);
    setInputSeam(nullptr);
    closeConsoleWindow();
    closeAllScreenWindows();
    qApp->removeEventFilter(&toolkit->wheelRouter);
    toolkit.reset();
}

int runWithPlatform(int argc, char** argv, int (*entry)()) {
    // The display is asked once: a second connection could fail where the first did not, and
    // the program would end without a word.
    std::string problem;
    if (!openToolkit(argc, argv, &problem)) {
        std::fputs(problem.c_str(), stderr);
        return 1;
    }
    AssignPath("PROGDIR", QCoreApplication::applicationDirPath().toUtf8().constData());
    const int result = entry();
    closeToolkit();
    return result;
}
