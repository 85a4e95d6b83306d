// On a real X display: what the window system holds for the toolkit's windows, as a window
// manager reads it. Skipped on other platforms; ctest runs these under Xvfb.
#include <cstdio>
#include <string>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/toolkit/toolkit_window.h"
#include "toolkit_test_support.h"

namespace {

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

WId nativeId(Object* windowObject) { return static_cast<WindowObject*>(windowObject)->frame->winId(); }

// The window's property as xprop prints it, e.g. "WM_TRANSIENT_FOR(WINDOW): window id # 0x200006".
std::string windowProperty(WId window, const char* property) {
    // What the toolkit asked of the display reaches it before another client looks.
    processPendingEvents();
    const std::string command = "xprop -id " + std::to_string(window) + " " + property + " 2>&1";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
        pclose(pipe);
    }
    return text;
}

std::string hexId(WId window) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(window));
    return text;
}

Object* newWindow(const char* title, Window* owner) {
    return NewObject(WINDOW_CLASS, {{WA_Title, title},
                                    {WA_Width, 200},
                                    {WINDOW_RefWindow, owner},
                                    {WINDOW_Layout, NewObject(LAYOUT_CLASS, {})}});
}

}  // namespace

TEST(ToolkitOnX11, AWindowThatBelongsToAnotherIsMarkedTransientForItOnTheDisplay) {
    if (!onX11()) GTEST_SKIP() << "needs an X display";
    OwnedObject main(newWindow("Main", nullptr));
    Window* mainWindow = RA_OpenWindow(main.get());
    ASSERT_NE(mainWindow, nullptr);
    OwnedObject prefs(newWindow("Prefs", mainWindow));
    OwnedObject loose(newWindow("Loose", nullptr));
    ASSERT_NE(RA_OpenWindow(prefs.get()), nullptr);
    ASSERT_NE(RA_OpenWindow(loose.get()), nullptr);

    const std::string mark = "window id # " + hexId(nativeId(main.get()));
    EXPECT_NE(windowProperty(nativeId(prefs.get()), "WM_TRANSIENT_FOR").find(mark), std::string::npos)
        << windowProperty(nativeId(prefs.get()), "WM_TRANSIENT_FOR");
    EXPECT_NE(windowProperty(nativeId(loose.get()), "WM_TRANSIENT_FOR").find("not found"), std::string::npos);
    // Closed and opened again, as the program does with its search window, it still belongs.
    RA_CloseWindow(prefs.get());
    ASSERT_NE(RA_OpenWindow(prefs.get()), nullptr);
    EXPECT_NE(windowProperty(nativeId(prefs.get()), "WM_TRANSIENT_FOR").find(mark), std::string::npos);
}

TEST(ToolkitOnX11, AWindowGivenItsOwnerAfterItWasMadeBelongsToIt) {
    if (!onX11()) GTEST_SKIP() << "needs an X display";
    OwnedObject main(newWindow("Main", nullptr));
    OwnedObject search(newWindow("Search", nullptr));
    // The program makes its search window before the main window opens, and links them after.
    RA_OpenWindow(search.get());
    RA_CloseWindow(search.get());
    Window* mainWindow = RA_OpenWindow(main.get());
    SetAttrs(search.get(), {{WINDOW_RefWindow, mainWindow}});
    ASSERT_NE(RA_OpenWindow(search.get()), nullptr);
    EXPECT_NE(windowProperty(nativeId(search.get()), "WM_TRANSIENT_FOR").find("window id # " + hexId(nativeId(main.get()))),
              std::string::npos);
}

// The window manager's frame counts: a window saved as tall as the screen, or with its bottom at
// the screen's edge or below it, opens with its title bar and its bottom row on the screen.
TEST(ToolkitOnX11, AWindowSavedAtTheScreensEdgeOpensWithItsWholeFrameOnTheScreen) {
    if (!onX11()) GTEST_SKIP() << "needs an X display";
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        LONG top, height;
    } boxes[] = {{area.top(), area.height()}, {area.bottom() - 300, 300}, {area.bottom() + 200, 300}};
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.top);
        OwnedObject window(NewObject(WINDOW_CLASS, {{WA_Title, "Low"},
                                                    {WA_Left, 100},
                                                    {WA_Top, box.top},
                                                    {WA_Width, 400},
                                                    {WA_Height, box.height},
                                                    {WINDOW_Layout, NewObject(LAYOUT_CLASS, {})}}));
        ASSERT_NE(RA_OpenWindow(window.get()), nullptr);
        QWidget* frame = static_cast<WindowObject*>(window.get())->frame.get();
        // The frame comes from the window manager, a moment after the window was shown.
        const bool framed = QTest::qWaitFor([frame] { return frame->frameGeometry() != frame->geometry(); }, 5000);
        if (!framed) GTEST_SKIP() << "no window manager frames the windows";
        EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(frame->frameGeometry()); }, 2000))
            << frame->frameGeometry().y() << "+" << frame->frameGeometry().height() << " on " << area.height();
    }
}

