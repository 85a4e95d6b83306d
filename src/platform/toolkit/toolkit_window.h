// window.class: a top-level Qt window around one layout, with its input queue and signal bit.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include <QMargins>
#include <QRect>
#include <QWidget>

#include "platform/toolkit/toolkit_input.h"
#include "platform/toolkit/toolkit_menus.h"
#include "platform/toolkit/toolkit_object.h"

struct WindowObject;

// The Qt window of a window object; it refuses close requests and queues them instead.
class WindowFrame : public QWidget {
public:
    explicit WindowFrame(WindowObject& object);
    WindowObject& object;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Return and Enter that no gadget took become WMHI_RAWKEY messages.
    void keyPressEvent(QKeyEvent* event) override;
};

struct WindowObject : Object {
    WindowObject();
    ~WindowObject() override;

    std::unique_ptr<WindowFrame> frame;
    std::unique_ptr<Object> layout;
    Window window;  // what WM_OPEN hands out while the window is open
    bool isOpen = false;
    BYTE signalBit = -1;
    std::deque<InputMessage> queue;

    std::unique_ptr<MenuStrip> menuStrip;
    QString title;
    LONG width = 0;   // 0: from the layout
    LONG height = 0;  // 0: from the layout
    std::optional<LONG> left, top;
    bool centred = false;
    bool activate = false;
    bool closeGadget = false;
    bool busyPointer = false;
    bool locked = false;
    Window* refWindow = nullptr;  // the window this one belongs to
    Hook* hook = nullptr;
    ULONG hookBits = 0;
    QPoint wheelRemainder;  // parts of a wheel notch not yet handed to the hook, in Qt's units

    ULONG signalMask() const { return signalBit >= 0 ? 1u << signalBit : 0; }

    bool setAttribute(Tag tag, uintptr_t data) override;
    bool getAttribute(Tag tag, uintptr_t* storage) override;
    uintptr_t doMethod(ULONG method, uintptr_t argument) override;
    std::unique_ptr<Object> releaseChild(Object* child) override;
    void forEachChild(const std::function<void(Object*)>& visit) override;

    Window* open();
    void close();
    void showPointer();
    void placeOnScreen(int openWidth, int openHeight);
    // Makes the window belong to ownerWindow (transient for it), or to none.
    void belongTo(WindowObject* ownerWindow);
};

// Escape is the window's whatever has its keyboard: a menu strip left holding it after its menu
// closed, a field or the list. Called for every key press the application delivers; queues the
// WMHI_RAWKEY message once for the widget that receives the key first, and lets the key go on to it.
void noticeEscape(QObject* receiver, QEvent* event);
// Brings a shown top-level widget, its frame included, inside the available area of its screen:
// smaller when it is larger (never below its minimum size), moved when it stands out. A window the
// window manager has not framed yet is fitted with the frame the last one got, and again once framed.
void fitOnScreen(QWidget& window);
// The frame the window manager put around the last window it framed; none before the first.
QMargins expectedFrameMargins();
// The part of the screen under place (the primary screen for a null place or no screen there)
// that windows may take; invalid without a screen.
QRect availableAreaAt(QPoint place);
// The top left corner nearest to place at which a frame of that outer size lies within area.
QPoint placeInside(const QRect& area, QPoint place, QSize outer);

// Raises and activates the open windows that belong to owner: a person who clicks a window
// locked while one of them is up finds the one that waits for an answer.
void raiseWindowsOwnedBy(const WindowObject& owner);

// Window objects open now, in the order they were opened.
const std::vector<WindowObject*>& openWindowObjects();
// The window object behind a Window* it handed out (open or closed since); null for any other.
WindowObject* windowObjectOf(Window* window);
