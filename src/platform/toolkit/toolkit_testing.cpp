// The test seams: acting on the windows through the same Qt paths a person's input takes, and looking at them.
#include "platform/toolkit/toolkit_testing.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include "platform/toolkit/toolkit_console.h"
#include "platform/toolkit/toolkit_gadgets.h"
#include "platform/toolkit/toolkit_graphics.h"
#include "platform/toolkit/toolkit_input.h"
#include "platform/toolkit/toolkit_listbrowser.h"
#include "platform/toolkit/toolkit_listbrowser_model.h"
#include "platform/toolkit/toolkit_menus.h"
#include "platform/toolkit/toolkit_paint_throttle.h"
#include "platform/toolkit/toolkit_pens.h"
#include "platform/toolkit/toolkit_requesters.h"
#include "platform/toolkit/toolkit_text.h"
#include "platform/toolkit/toolkit_window.h"

namespace {

// Each function here takes a plain Object pointer, narrows it by class and gives false, null,
// empty or another fallback value when it is of the wrong kind. The functions that act mostly go
// through usableWindow or usableGadget, so a closed or locked window and a disabled gadget refuse
// them as they would refuse a person; tkClickWindow alone reaches a locked window. The functions
// that look need only the right class, and some of them an open window. Where a result depends on
// focus or activation, the pending events are run first.
WindowObject* asWindow(Object* object) {
    return object && object->objectClass == WINDOW_CLASS ? static_cast<WindowObject*>(object) : nullptr;
}

// A gadget can be of several classes, so the type is asked at run time instead of comparing one
// class tag; null stays null.
Gadget* asGadget(Object* object) { return dynamic_cast<Gadget*>(object); }

// A window a person can act on: open and not locked.
WindowObject* usableWindow(Object* object) {
    WindowObject* window = asWindow(object);
    return window && window->isOpen && !window->locked ? window : nullptr;
}

// A gadget a person can reach: in an open, unlocked window and not disabled.
Gadget* usableGadget(Object* object) {
    Gadget* gadget = asGadget(object);
    if (!gadget || gadget->disabled) return nullptr;
    // When windowOf finds no window, usableWindow passes the null on, and the gadget counts as out
    // of reach.
    return usableWindow(windowOf(gadget)) ? gadget : nullptr;
}

// Gives the first match in the order of forEachChild, or null. The window may be closed or locked,
// so finding a gadget does not mean that it can be pressed.
Object* findGadgetWhere(Object* windowObject, const std::function<bool(Gadget&)>& matches) {
    WindowObject* window = asWindow(windowObject);
    if (!window) return nullptr;
    Object* found = nullptr;
    window->forEachChild([&](Object* child) {
        Gadget* gadget = asGadget(child);
        // The visit runs over every child, so the test of found keeps a later match from replacing
        // the first one.
        if (!found && gadget && matches(*gadget)) found = gadget;
    });
    return found;
}

bool savePng(QWidget* widget, const std::string& pngPath) {
    if (!widget || !widget->isVisible()) return false;
    // Paints still held back are let go before the grab, or the picture could show an older state.
    releaseHeldPaints();
    return widget->grab().save(QString::fromStdString(pngPath), "PNG");
}

}  // namespace

// A label image is compared on a gadget of whatever class, the shown text only on a button. A
// string gadget whose contents happen to equal the label is therefore not taken for it.
Object* tkFindGadget(Object* windowObject, const std::string& label) {
    const QString wanted = textFromBytes(label.c_str());
    return findGadgetWhere(windowObject, [&wanted](Gadget& gadget) {
        if (gadget.labelImage && labelImageText(gadget.labelImage) == wanted) return true;
        return gadget.objectClass == BUTTON_CLASS && gadget.shownText() == wanted;
    });
}

// When two gadgets share an ID, the first child wins.
Object* tkFindGadgetById(Object* windowObject, UWORD id) {
    return findGadgetWhere(windowObject, [id](Gadget& gadget) { return gadget.id == id; });
}

Object* tkFindGadgetOfClass(Object* windowObject, ToolkitClass cls) {
    return findGadgetWhere(windowObject, [cls](Gadget& gadget) { return gadget.objectClass == cls; });
}

bool tkPress(Object* object) {
    Gadget* gadget = usableGadget(object);
    return gadget && gadget->press();
}

bool tkPickChooser(Object* chooser, LONG index) {
    Gadget* gadget = usableGadget(chooser);
    return gadget && pickChooserEntry(gadget, index);
}

bool tkSelectRow(Object* listBrowser, Node* row) {
    Gadget* gadget = usableGadget(listBrowser);
    ListBrowserGadget* list = asListBrowser(gadget);
    return list && selectListRow(*list, row);
}

bool tkTypeText(Object* stringGadget, const std::string& text) {
    Gadget* gadget = usableGadget(stringGadget);
    return gadget && typeIntoString(gadget, textFromBytes(text.c_str()));
}

// True says that the close was asked for, not that the window is gone: what follows is up to the
// program's handling of it.
bool tkCloseWindow(Object* windowObject) {
    WindowObject* window = usableWindow(windowObject);
    if (!window || !window->closeGadget) return false;
    // close() sends the frame a close event, as the button in its title bar does.
    window->frame->close();
    return true;
}

// Sends one wheel event to the window's first list browser, or to the frame when it has none. True
// means that the event was sent, even for a deltaY of 0.
bool tkTurnWheel(Object* windowObject, WORD deltaY) {
    WindowObject* window = usableWindow(windowObject);
    if (!window) return false;
    QWidget* target = window->frame.get();
    window->forEachChild([&target, window](Object* child) {
        // While target is still the frame, no list has been found yet; this comparison keeps a
        // second list from taking over.
        if (ListBrowserGadget* list = asListBrowser(child); list && target == window->frame.get())
            target = listWheelTarget(*list);
    });
    // The middle is in the target's own coordinates, and the event needs the same point in global
    // ones too. With deltaY -1 the angle is 120, one notch up, which the wheel filter of the
    // start-up turns back into a WheelY of -1.
    const QPointF middle(target->width() / 2.0, target->height() / 2.0);
    // Qt counts a notch as 120 and turning up (away from the user) as positive.
    QWheelEvent wheel(middle, target->mapToGlobal(middle), QPoint(), QPoint(0, -deltaY * 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and the filters have run before this returns.
    QCoreApplication::sendEvent(target, &wheel);
    return true;
}

// True means that the key was sent, not that anything answered to it.
bool tkPressKey(Object* windowObject, const std::string& key) {
    WindowObject* window = usableWindow(windowObject);
    // The text must give exactly one key press: "Ctrl+Q" counts 1, while an empty text counts 0
    // and "Ctrl+X, Ctrl+C" counts 2, and both are refused. The count is tested before sequence[0]
    // is read.
    const QKeySequence sequence = QKeySequence::fromString(QString::fromStdString(key), QKeySequence::PortableText);
    if (!window || sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown) return false;
    // A person presses keys in the window they look at, which is the active one.
    window->frame->activateWindow();
    // Activation arrives as an event and can move the focus, so the events are run before the
    // focus is read.
    processPendingEvents();
    QWidget* focus = window->frame->focusWidget();
    // Without a focus widget, or with a hidden one, the key goes to the frame itself.
    QWidget* target = focus && focus->isVisible() ? focus : window->frame.get();
    Qt::KeyboardModifiers modifiers = sequence[0].keyboardModifiers();
    // Key_Enter is the key of the numeric keypad, and Qt marks a real press of it with this
    // modifier; the main key is Key_Return.
    if (sequence[0].key() == Qt::Key_Enter) modifiers |= Qt::KeypadModifier;
    QTest::keyClick(target, sequence[0].key(), modifiers);
    return true;
}

bool tkPickMenu(Object* windowObject, const std::string& path) {
    WindowObject* window = usableWindow(windowObject);
    if (!window || !window->menuStrip) return false;
    QAction* action = menuActionByPath(*window->menuStrip, path);
    // trigger() reports nothing back, so an item that cannot be picked has to be turned away here
    // for the caller to get false.
    if (!action || !menuActionUsable(*window->menuStrip, action)) return false;
    action->trigger();
    return true;
}

bool tkOpenAndCloseMenu(Object* windowObject, const std::string& title) {
    WindowObject* window = usableWindow(windowObject);
    if (!window || !window->menuStrip) return false;
    QMenuBar* bar = window->menuStrip->bar;
    QAction* titleAction = nullptr;
    // The loop has no early end, so of two titles with the same label the last one is taken.
    for (const MenuStrip::Title& each : window->menuStrip->titles)
        if (menuActionLabel(each.action) == textFromBytes(title.c_str())) titleAction = each.action;
    QMenu* menu = titleAction ? titleAction->menu() : nullptr;
    if (!menu) return false;
    window->frame->activateWindow();
    processPendingEvents();
    // actionGeometry is in the bar's coordinates, which is why the click goes to the bar and not
    // to the frame.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(titleAction).center());
    processPendingEvents();
    // Escape is sent only to a menu that did open; otherwise the last test would take a menu that
    // was never shown for one that closed.
    if (!menu->isVisible()) return false;
    QTest::keyClick(menu, Qt::Key_Escape);
    processPendingEvents();
    return !menu->isVisible();
}

bool tkDoubleClickRow(Object* listBrowser, Node* row) {
    ListBrowserGadget* list = asListBrowser(usableGadget(listBrowser));
    return list && doubleClickListRow(*list, row);
}

bool tkIsLocked(Object* windowObject) {
    WindowObject* window = asWindow(windowObject);
    return window && window->locked;
}

bool tkIsTransientFor(Object* windowObject, Object* ownerWindowObject) {
    WindowObject* window = asWindow(windowObject);
    WindowObject* owner = asWindow(ownerWindowObject);
    // A widget has no window handle until its native window exists, so a window not yet created
    // gives false.
    if (!window || !owner || !window->frame->windowHandle() || !owner->frame->windowHandle()) return false;
    // The window system marks a window transient only for a window of a dialog's type.
    return window->frame->windowHandle()->transientParent() == owner->frame->windowHandle() &&
           window->frame->windowHandle()->type() == Qt::Dialog;
}

// Uses asWindow, not usableWindow, so that a click on a locked window still reaches the event
// filter, which drops it and raises the windows it waits for.
bool tkClickWindow(Object* windowObject) {
    WindowObject* window = asWindow(windowObject);
    if (!window || !window->isOpen) return false;
    QWidget* frame = window->frame.get();
    const QPoint middle = frame->rect().center();
    QWidget* under = frame->childAt(middle);
    QWidget* target = under ? under : frame;
    // The point is moved from the frame's coordinates to the target's. In a frame of 200 by 100
    // the middle is (99, 49); for a child placed at (80, 40) that becomes (19, 9).
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(frame, middle));
    processPendingEvents();
    return true;
}

Object* tkActiveWindow() {
    // The window system hands the keyboard over in events of its own.
    processPendingEvents();
    for (WindowObject* window : openWindowObjects())
        if (window->frame->isActiveWindow()) return window;
    return nullptr;
}

// No value means no such item, false an item that cannot be picked. The window is not tested for
// being open or unlocked, so tkPickMenu may still refuse an item that gives true here.
std::optional<bool> tkMenuItemEnabled(Object* windowObject, const std::string& path) {
    WindowObject* window = asWindow(windowObject);
    if (!window || !window->menuStrip) return std::nullopt;
    QAction* action = menuActionByPath(*window->menuStrip, path);
    if (!action) return std::nullopt;
    return menuActionUsable(*window->menuStrip, action);
}

std::string tkAccessibleName(Object* object) {
    Gadget* gadget = asGadget(object);
    QWidget* focus = gadget ? gadget->focusWidget() : nullptr;
    QAccessibleInterface* spoken = focus ? QAccessible::queryAccessibleInterface(focus) : nullptr;
    return spoken ? bytesFromText(spoken->text(QAccessible::Name)) : std::string();
}

std::string tkHint(Object* object) {
    Gadget* gadget = asGadget(object);
    return gadget && gadget->widget() ? bytesFromText(gadget->widget()->toolTip()) : std::string();
}

// This changes the view: the branches it opens stay open afterwards.
std::string tkRowAccessibleText(Object* listBrowser, Node* row) {
    ListBrowserGadget* list = asListBrowser(listBrowser);
    auto* node = static_cast<ListBrowserNode*>(row);
    // The cast is unchecked, so row must really be a list browser node; a node attached to another
    // list, or to none, gives an empty text.
    if (!list || !node || node->attachedTo != list) return {};
    QTreeView* view = listBrowserView(*list);
    // The tree's cells are numbered by the rows on show, so the branches above the row are opened.
    for (const ListBrowserRowView& shown : listRowViews(*list))
        if (shown.node->flags & LBFLG_HASCHILDREN) SetListBrowserNodeAttrs(shown.node, {{LBNA_Flags, shown.node->flags | LBFLG_SHOWCHILDREN}});
    // Walks down the rows on show, counting steps, until the model names the wanted node. With an
    // open branch A and its children B and C, C is found after two steps and read as cell (2, 0).
    int shownRow = 0;
    const auto* model = static_cast<const ListBrowserModel*>(view->model());
    QModelIndex at = model->index(0, 0);
    while (at.isValid() && model->nodeAt(at) != node) {
        at = view->indexBelow(at);
        ++shownRow;
    }
    // The walk ran off the end, or the model has no rows at all.
    if (!at.isValid()) return {};
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface* table = tree ? tree->tableInterface() : nullptr;
    QAccessibleInterface* cell = table ? table->cellAt(shownRow, 0) : nullptr;
    return cell ? bytesFromText(cell->text(QAccessible::Name)) : std::string();
}

std::vector<std::string> tkMnemonics(Object* windowObject) {
    std::vector<std::string> letters;
    WindowObject* window = asWindow(windowObject);
    if (!window) return letters;
    auto letterOf = [](const QString& text) {
        // For "&File" this gives Alt+F; the part after the last '+' is F, returned as "f". A text
        // without a mnemonic gives an empty sequence and so "", which keeps its place in the
        // result.
        const QKeySequence key = QKeySequence::mnemonic(text);
        return key.isEmpty() ? std::string() : bytesFromText(key.toString(QKeySequence::PortableText).section(QLatin1Char('+'), -1).toLower());
    };
    if (window->menuStrip)
        for (const MenuStrip::Title& title : window->menuStrip->titles) letters.push_back(letterOf(title.action->text()));
    window->forEachChild([&](Object* child) {
        if (auto* button = qobject_cast<QPushButton*>(child->widget())) letters.push_back(letterOf(button->text()));
        // A label counts only when it has a buddy, the widget its mnemonic hands the focus to.
        if (auto* label = qobject_cast<QLabel*>(child->widget()); label && label->buddy()) letters.push_back(letterOf(label->text()));
    });
    return letters;
}

std::string tkPlaceholder(Object* stringGadget) { return bytesFromText(placeholderText(stringGadget)); }

bool tkIsOpen(Object* windowObject) {
    WindowObject* window = asWindow(windowObject);
    return window && window->isOpen;
}

// Null or an object that is no gadget counts as disabled. A widget also reports itself disabled
// when a parent widget is, so the gadget's own flag is not enough.
bool tkIsDisabled(Object* object) {
    Gadget* gadget = asGadget(object);
    return !gadget || gadget->disabled || (gadget->widget() && !gadget->widget()->isEnabled());
}

bool tkIsActive(Object* object) {
    Gadget* gadget = asGadget(object);
    WindowObject* window = windowOf(gadget);
    if (!gadget || !window || !window->isOpen || !gadget->widget()) return false;
    // This is the focus within the frame, which it keeps while another window is active;
    // tkActiveWindow tells which window has the keyboard.
    return window->frame->focusWidget() == gadget->widget();
}

bool tkBusyPointer(Object* windowObject) {
    WindowObject* window = asWindow(windowObject);
    // Both the window's flag and the cursor really set on the frame must agree.
    return window && window->busyPointer && window->frame->cursor().shape() == Qt::WaitCursor;
}

std::string tkGadgetText(Object* object) {
    Gadget* gadget = asGadget(object);
    return gadget ? bytesFromText(gadget->shownText()) : std::string();
}

// An object that is no fuel gauge gives 0 as well, so 0 alone does not prove an empty gauge.
LONG tkGaugeLevel(Object* fuelGauge) {
    uintptr_t level = 0;
    if (!fuelGauge || fuelGauge->objectClass != FUELGAUGE_CLASS) return 0;
    GetAttr(FUELGAUGE_Level, fuelGauge, &level);
    return static_cast<LONG>(level);
}

LONG tkGaugeMax(Object* fuelGauge) {
    uintptr_t maximum = 0;
    if (!fuelGauge || fuelGauge->objectClass != FUELGAUGE_CLASS) return 0;
    GetAttr(FUELGAUGE_Max, fuelGauge, &maximum);
    return static_cast<LONG>(maximum);
}

// The texts are copies, but each row's node points at the live list node and is good only as long
// as that node exists.
std::vector<TkRow> tkListRows(Object* listBrowser) {
    std::vector<TkRow> rows;
    ListBrowserGadget* list = asListBrowser(listBrowser);
    if (!list) return rows;
    for (const ListBrowserRowView& view : listRowViews(*list)) {
        TkRow row;
        row.depth = static_cast<int>(view.node->generation);
        row.text = view.node->text;
        // The node's pen counts only with the custom pens flag; without it the field is ignored.
        row.pen = (view.node->flags & LBFLG_CUSTOMPENS) ? view.node->pen : -1;
        row.glyph = view.node->glyph;
        row.hint = view.node->hint;
        row.visible = view.visible;
        row.selected = view.selected;
        row.node = view.node;
        rows.push_back(std::move(row));
    }
    return rows;
}

List* tkAttachedList(Object* listBrowser) {
    ListBrowserGadget* list = asListBrowser(listBrowser);
    return list ? attachedList(*list) : nullptr;
}

// 0 stands both for a list at its top and for an object that is no list browser.
LONG tkListTop(Object* listBrowser) {
    ListBrowserGadget* list = asListBrowser(listBrowser);
    return list ? listTop(*list) : 0;
}

bool tkGrabWindow(Object* windowObject, const std::string& pngPath) {
    WindowObject* window = asWindow(windowObject);
    return window && window->isOpen && savePng(window->frame.get(), pngPath);
}

bool tkGrabScreenWindow(Window* window, const std::string& pngPath) {
    return savePng(screenWindowWidget(window), pngPath);
}

std::vector<Object*> tkOpenWindows() {
    std::vector<Object*> windows;
    for (WindowObject* window : openWindowObjects()) windows.push_back(window);
    return windows;
}

std::string tkWindowTitle(Object* windowObject) {
    WindowObject* window = asWindow(windowObject);
    return window ? bytesFromText(window->title) : std::string();
}

void tkSetPerson(Person* person) { setInputSeam(person); }

LONG tkPenRgb(LONG pen) {
    if (!penIsHeld(pen)) return -1;
    // rgb() carries alpha in its top byte, so 0xFF336699 becomes 0x336699. Unmasked, white would
    // be 0xFFFFFFFF, which a signed 32-bit value reads as -1, the answer for a pen not held.
    return static_cast<LONG>(penColour(static_cast<ULONG>(pen)).rgb() & 0xFFFFFF);
}

void tkLimitPens(int obtainablePens) { limitObtainablePens(obtainablePens); }

int tkPensInUse() { return obtainedPens(); }

// Judges by whether the requester has vanished once the key is delivered, so a key that only moves
// the focus gives false.
bool tkPressRequesterKey(const std::string& key) {
    QWidget* requester = shownRequesterWidget();
    const QKeySequence sequence = QKeySequence::fromString(QString::fromStdString(key), QKeySequence::PortableText);
    if (!requester || sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown) return false;
    QWidget* focus = requester->focusWidget();
    QWidget* target = focus && focus->isVisible() ? focus : requester;
    Qt::KeyboardModifiers modifiers = sequence[0].keyboardModifiers();
    if (sequence[0].key() == Qt::Key_Enter) modifiers |= Qt::KeypadModifier;
    QTest::keyClick(target, sequence[0].key(), modifiers);
    // A key that pressed a gadget has closed the requester.
    return !requester->isVisible();
}

bool tkGrabRequester(const std::string& pngPath) {
    QWidget* requester = shownRequesterWidget();
    if (!requester) return false;
    releaseHeldPaints();
    return requester->grab().save(QString::fromStdString(pngPath), "PNG");
}

bool tkConsoleWindowOpen() { return consoleWindowShown(); }

std::string tkConsoleWindowText() { return consoleWindowText(); }

bool tkCloseConsoleWindow() {
    if (!consoleWindowShown()) return false;
    consoleWindowWidget()->close();
    return true;
}

bool tkGrabConsoleWindow(const std::string& pngPath) { return savePng(consoleWindowWidget(), pngPath); }
