// window.class on a top-level QWidget: opening, closing, sizing, the busy pointer and the close request.
#include "platform/toolkit/toolkit_window.h"

#include <algorithm>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/toolkit/toolkit_pens.h"
#include "platform/toolkit/toolkit_text.h"

namespace {

std::vector<WindowObject*> openWindows;
std::vector<WindowObject*> everyWindow;

std::optional<UWORD> rawKeyOf(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Return: return RAWKEY_RETURN;
    case Qt::Key_Enter: return RAWKEY_ENTER;
    default: return std::nullopt;
    }
}

// The frame the window manager gave the last window it framed: the guess for the next one.
QMargins knownFrameMargins;

QMargins frameMarginsOf(const QWidget& window) {
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

// Fits a window again once the window manager has put its frame around it, which it does only
// after the window was shown.
class FitOnceFramed : public QObject {
public:
    explicit FitOnceFramed(QWidget& window) : QObject(&window), window_(window) {
        setObjectName(QLatin1String(NAME));
        window.installEventFilter(this);
    }
    static constexpr const char* NAME = "fitOnceFramed";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool placed = event->type() == QEvent::Move || event->type() == QEvent::Resize;
        if (watched == &window_ && placed && !frameMarginsOf(window_).isNull()) {
            window_.removeEventFilter(this);
            fitOnScreen(window_);
            deleteLater();
        }
        return false;
    }

private:
    QWidget& window_;
};

}  // namespace

QMargins expectedFrameMargins() { return knownFrameMargins; }

QRect availableAreaAt(QPoint place) {
    QScreen* screen = place.isNull() ? nullptr : QGuiApplication::screenAt(place);
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QPoint placeInside(const QRect& area, QPoint place, QSize outer) {
    place.setX(std::clamp(place.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
    place.setY(std::clamp(place.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
    return place;
}

void fitOnScreen(QWidget& window) {
    const QMargins margins = frameMarginsOf(window);
    const bool framed = !margins.isNull();
    if (framed) knownFrameMargins = margins;
    const QMargins frame = framed ? margins : knownFrameMargins;
    const QRect inner = window.geometry();
    const QRect outer = inner.marginsAdded(frame);
    const QRect area = availableAreaAt(outer.center());
    if (area.isValid()) {
        // Smaller than its minimum it cannot be; that much of a screen too small stays cut off.
        const QSize room = area.marginsRemoved(frame).size().expandedTo(window.minimumSize());
        const QSize size = inner.size().boundedTo(room);
        const QPoint place = placeInside(area, outer.topLeft(), size.grownBy(frame));
        // Placed by its inside, which every window system takes the same way, frame or not.
        const QRect wanted(place + QPoint(frame.left(), frame.top()), size);
        if (wanted != inner) window.setGeometry(wanted);
    }
    if (!framed && !window.findChild<QObject*>(QLatin1String(FitOnceFramed::NAME), Qt::FindDirectChildrenOnly))
        new FitOnceFramed(window);
}

const std::vector<WindowObject*>& openWindowObjects() { return openWindows; }

WindowObject* windowObjectOf(Window* window) {
    if (!window) return nullptr;
    for (WindowObject* object : everyWindow)
        if (&object->window == window) return object;
    return nullptr;
}

WindowFrame::WindowFrame(WindowObject& windowObject) : QWidget(nullptr), object(windowObject) {
    // The frame's buttons are chosen by hand, so a window has a close button only with WA_CloseGadget.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
    auto* frameLayout = new QVBoxLayout(this);
    frameLayout->setContentsMargins(6, 6, 6, 6);
}

void WindowFrame::closeEvent(QCloseEvent* event) {
    // Only WM_CLOSE and DisposeObject close a window: the program decides on a close request.
    event->ignore();
    if (object.closeGadget && object.isOpen) queueInput(object, InputMessage{WMHI_CLOSEWINDOW, 0, {}, false});
}

void WindowFrame::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The window manager activates a window whose title a person clicked; a locked one passes
    // that on to the window it waits for.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && object.locked) raiseWindowsOwnedBy(object);
}

void WindowFrame::keyPressEvent(QKeyEvent* event) {
    const std::optional<UWORD> code = rawKeyOf(event->key());
    if (!code) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (object.isOpen) queueInput(object, InputMessage{WMHI_RAWKEY | *code, *code, {}, false});
    event->accept();
}

void noticeEscape(QObject* receiver, QEvent* event) {
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return;
    if (!receiver->isWidgetType()) return;
    auto* widget = static_cast<QWidget*>(receiver);
    WindowObject* object = windowOfWidget(widget);
    if (!object || !object->isOpen) return;
    // The key passes up from its first receiver (a widget that grabbed the keyboard, else the
    // window's focus, else the window) to the window: it is noticed there only.
    QWidget* first = QWidget::keyboardGrabber();
    if (!first) first = object->frame->focusWidget();
    if (!first) first = object->frame.get();
    if (widget == first) queueInput(*object, InputMessage{WMHI_RAWKEY | RAWKEY_ESC, RAWKEY_ESC, {}, false});
}

WindowObject::WindowObject() : Object(WINDOW_CLASS), frame(std::make_unique<WindowFrame>(*this)) {
    window.WScreen = defaultScreen();
    signalBit = AllocSignal(-1);
    everyWindow.push_back(this);
}

WindowObject::~WindowObject() {
    close();
    everyWindow.erase(std::remove(everyWindow.begin(), everyWindow.end(), this), everyWindow.end());
    for (WindowObject* other : everyWindow) {
        if (other->refWindow == &window) other->refWindow = nullptr;
        // Qt would delete a window that belongs to this one together with its frame.
        if (other->frame->parentWidget() == frame.get()) other->belongTo(nullptr);
    }
    layout.reset();
    removeMenuStrip(menuStrip);
    frame.reset();
    if (signalBit >= 0) FreeSignal(signalBit);
}

bool WindowObject::setAttribute(Tag tag, uintptr_t data) {
    switch (tag) {
    case WA_Title:
        title = textFromBytes(reinterpret_cast<const char*>(data));
        frame->setWindowTitle(title);
        return true;
    case WA_Width: width = static_cast<LONG>(data); return true;
    case WA_Height: height = static_cast<LONG>(data); return true;
    case WA_Left: left = static_cast<LONG>(data); return true;
    case WA_Top: top = static_cast<LONG>(data); return true;
    case WINDOW_Position: centred = static_cast<LONG>(data) == WPOS_CENTERSCREEN; return true;
    case WA_Activate: activate = data != 0; return true;
    case WA_CloseGadget:
        closeGadget = data != 0;
        frame->setWindowFlag(Qt::WindowCloseButtonHint, closeGadget);
        return true;
    case WA_DepthGadget:
    case WA_DragBar:
    case WA_SizeGadget:
    case WA_SizeBBottom:
    case WA_IDCMP:
        // The window manager gives every window its frame; input classes come from the hook bits.
        return true;
    case WA_BusyPointer:
        busyPointer = data != 0;
        showPointer();
        return true;
    case WINDOW_LockWindow:
        locked = data != 0;
        // Input that came before the lock was given before it, so it stays queued.
        showPointer();
        return true;
    case WINDOW_RefWindow: refWindow = reinterpret_cast<Window*>(data); return true;
    case WINDOW_NewMenu:
        removeMenuStrip(menuStrip);
        if (data) menuStrip = buildMenuStrip(*this, reinterpret_cast<const NewMenu*>(data));
        return true;
    case WINDOW_Layout: {
        auto* child = reinterpret_cast<Object*>(data);
        if (!child || layout) return false;
        layout.reset(child);
        child->owner = this;
        if (QWidget* view = child->widget()) frame->layout()->addWidget(view);
        return true;
    }
    case WINDOW_IDCMPHook: hook = reinterpret_cast<Hook*>(data); return true;
    case WINDOW_IDCMPHookBits: hookBits = static_cast<ULONG>(data); return true;
    default: return false;
    }
}

bool WindowObject::getAttribute(Tag tag, uintptr_t* storage) {
    switch (tag) {
    case WINDOW_SigMask: *storage = signalMask(); return true;
    case WINDOW_Window: *storage = reinterpret_cast<uintptr_t>(isOpen ? &window : nullptr); return true;
    case WA_BusyPointer: *storage = busyPointer; return true;
    case WA_Width: *storage = static_cast<uintptr_t>(frame->width()); return true;
    case WA_Height: *storage = static_cast<uintptr_t>(frame->height()); return true;
    case WA_Left: *storage = static_cast<uintptr_t>(static_cast<intptr_t>(frame->x())); return true;
    case WA_Top: *storage = static_cast<uintptr_t>(static_cast<intptr_t>(frame->y())); return true;
    case WINDOW_LockWindow: *storage = locked; return true;
    default: return false;
    }
}

uintptr_t WindowObject::doMethod(ULONG method, uintptr_t argument) {
    switch (method) {
    case WM_OPEN: return reinterpret_cast<uintptr_t>(open());
    case WM_CLOSE: close(); return 1;
    case WM_HANDLEINPUT: return handleInput(*this, reinterpret_cast<UWORD*>(argument));
    case WM_ACTIVATEGADGET: {
        auto* gadget = reinterpret_cast<Object*>(argument);
        QWidget* view = gadget ? gadget->widget() : nullptr;
        if (!isOpen || !view || windowOf(gadget) != this) return 0;
        frame->activateWindow();
        view->setFocus(Qt::OtherFocusReason);
        return 1;
    }
    default: return 0;
    }
}

std::unique_ptr<Object> WindowObject::releaseChild(Object* child) {
    if (child != layout.get()) return nullptr;
    if (QWidget* view = child->widget()) frame->layout()->removeWidget(view);
    child->owner = nullptr;
    return std::move(layout);
}

void WindowObject::forEachChild(const std::function<void(Object*)>& visit) {
    if (!layout) return;
    visit(layout.get());
    layout->forEachChild(visit);
}

Window* WindowObject::open() {
    if (isOpen) {
        frame->raise();
        if (activate) frame->activateWindow();
        return &window;
    }
    frame->ensurePolished();
    frame->layout()->activate();
    const QSize hint = frame->sizeHint().expandedTo(frame->minimumSizeHint());
    const int openWidth = std::max(width > 0 ? int(width) : hint.width(), frame->minimumSizeHint().width());
    int openHeight = height > 0 ? int(height) : hint.height();
    if (height <= 0 && frame->hasHeightForWidth()) openHeight = std::max(openHeight, frame->heightForWidth(openWidth));
    openHeight = std::max(openHeight, frame->minimumSizeHint().height());
    belongTo(windowObjectOf(refWindow));
    placeOnScreen(openWidth, openHeight);
    frame->show();
    fitOnScreen(*frame);
    // Gadgets have their places as soon as the window is open, not after the next event round.
    frame->layout()->activate();
    if (activate) {
        frame->raise();
        frame->activateWindow();
    }
    isOpen = true;
    openWindows.push_back(this);
    return &window;
}

// A window that belongs to another is a dialog with the owner's frame as its parent: only then
// does the window system mark it transient for the owner (WM_TRANSIENT_FOR on X11), so the
// window manager keeps it above the owner and no click buries it.
void WindowObject::belongTo(WindowObject* ownerWindow) {
    QWidget* ownerFrame = ownerWindow ? ownerWindow->frame.get() : nullptr;
    const Qt::WindowType type = ownerWindow ? Qt::Dialog : Qt::Window;
    if (frame->parentWidget() != ownerFrame || frame->windowType() != type) {
        const bool shown = frame->isVisible();
        frame->setParent(ownerFrame, (frame->windowFlags() & ~Qt::WindowType_Mask) | type);
        if (shown) frame->show();
    }
    if (!ownerWindow) return;
    frame->winId();
    ownerWindow->frame->winId();
    frame->windowHandle()->setTransientParent(ownerWindow->frame->windowHandle());
}

void raiseWindowsOwnedBy(const WindowObject& owner) {
    for (WindowObject* object : openWindows) {
        if (object->frame->parentWidget() != owner.frame.get()) continue;
        object->frame->raise();
        object->frame->activateWindow();
    }
}

// Centred when asked, else where WA_Left and WA_Top say; a place or size from a larger screen
// is brought back onto this one, frame included, so a window never opens out of reach.
void WindowObject::placeOnScreen(int openWidth, int openHeight) {
    const QMargins margins = expectedFrameMargins();
    const QPoint asked = left && top ? QPoint(*left, *top) : QPoint();
    const QRect area = availableAreaAt(centred || !left || !top ? QPoint() : asked);
    if (area.isValid()) {
        openWidth = std::min(openWidth, area.width() - margins.left() - margins.right());
        openHeight = std::min(openHeight, area.height() - margins.top() - margins.bottom());
    }
    frame->resize(openWidth, openHeight);
    const QSize outer(openWidth + margins.left() + margins.right(), openHeight + margins.top() + margins.bottom());
    if (centred) {
        if (area.isValid()) frame->move(area.center() - QPoint(outer.width() / 2, outer.height() / 2));
        return;
    }
    if (!left || !top) return;
    frame->move(area.isValid() ? placeInside(area, asked, outer) : asked);
}

void WindowObject::showPointer() {
    if (busyPointer || locked)
        frame->setCursor(Qt::WaitCursor);
    else
        frame->unsetCursor();
}

void WindowObject::close() {
    if (!isOpen) return;
    // The keyboard goes back to the window this one belongs to, as a window manager gives it back
    // to a dialog's owner, so keys pressed next (Escape during a transfer) reach the program.
    WindowObject* ownerWindow = frame->isActiveWindow() ? windowObjectOf(refWindow) : nullptr;
    frame->hide();
    if (ownerWindow && ownerWindow->isOpen) ownerWindow->frame->activateWindow();
    isOpen = false;
    queue.clear();
    openWindows.erase(std::remove(openWindows.begin(), openWindows.end(), this), openWindows.end());
}

WindowObject* windowOfWidget(QWidget* widget) {
    auto* frame = widget ? dynamic_cast<WindowFrame*>(widget->window()) : nullptr;
    return frame ? &frame->object : nullptr;
}

std::unique_ptr<Object> newWindowObject(TagList tags) {
    auto object = std::make_unique<WindowObject>();
    applyAttributes(*object, tags);
    if (object->signalBit < 0) {
        // Without a signal the program could never wait for the window's input.
        return nullptr;
    }
    return object;
}
