// Window objects, gadgets and their input: queueing, waking, refusing, and texts shown as they are.
#include <memory>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include "platform/toolkit/toolkit_paint_throttle.h"
#include "platform/toolkit/toolkit_window.h"
#include "toolkit_test_support.h"

namespace {

// Builds small windows, acts on them as a person, a program or the window manager would, and
// checks the queued results and the Qt widgets behind the gadgets. Input through the tk functions
// lands in the window object's queue, which takeAllInput drains. Changes made with SetAttrs or
// SetGadgetAttrs show at once in the gadget's own state, but the gauge and status line widgets
// follow later, so tests call releaseHeldPaints before looking at those. Moves and activations
// need processPendingEvents in the same way.
constexpr UWORD goId = 5;
constexpr UWORD chooserId = 10;
constexpr UWORD textId = 14;

// A small window like the program's: a chooser, a button, a string field, a status line.
struct SmallWindow {
    // The chooser is given this list's address, so the list has to outlive the window.
    List labels;
    Object* chooser = nullptr;
    Object* go = nullptr;
    Object* field = nullptr;
    Object* status = nullptr;
    OwnedObject window;

    explicit SmallWindow(bool closeGadget = true) {
        // The list header must be set up before the first AddTail.
        NewList(&labels);
        // The order fixes the numbers a pick reports: All is 0, New is 1, Changed is 2.
        for (const char* text : {"All", "New", "Changed"}) AddTail(&labels, AllocChooserNode({{CNA_Text, text}}));
        chooser = NewObject(CHOOSER_CLASS, {{GA_ID, chooserId}, {GA_RelVerify, true}, {CHOOSER_Labels, &labels}});
        go = NewObject(BUTTON_CLASS, {{GA_ID, goId}, {GA_Text, "Go"}, {GA_RelVerify, true}});
        field = NewObject(STRING_CLASS, {{GA_ID, textId}, {GA_RelVerify, true}});
        // Being read-only makes this button a status line: it refuses presses, and its widget is a
        // QLabel, not a QPushButton.
        status = NewObject(BUTTON_CLASS, {{GA_ID, 1}, {GA_Text, ""}, {GA_ReadOnly, true}, {BUTTON_Justification, BCJ_LEFT}});
        Object* layout = NewObject(LAYOUT_CLASS, {
            {LAYOUT_Orientation, LAYOUT_ORIENT_VERT},
            {LAYOUT_AddChild, chooser},
            {LAYOUT_AddChild, go},
            {LAYOUT_AddChild, field},
            {CHILD_Label, NewObject(LABEL_CLASS, {{LABEL_Text, "Search Text:"}})},
            {LAYOUT_AddChild, status},
        });
        window.reset(NewObject(WINDOW_CLASS, {{WA_Title, "Small"},
                                              {WA_Width, 300},
                                              {WA_CloseGadget, closeGadget},
                                              {WINDOW_Layout, layout}}));
    }
    ~SmallWindow() {
        // The window goes first because its chooser still uses the labels. Left to the member's
        // own destructor, it would be disposed after the nodes were freed.
        window.reset();
        while (Node* node = RemHead(&labels)) FreeChooserNode(node);
    }
};

TEST(ToolkitWindow, WaitWakesOnTheWindowsSignalWhenThePersonPresses) {
    SmallWindow small;
    ASSERT_NE(RA_OpenWindow(small.window.get()), nullptr);
    ScriptedPerson person;
    // Runs from inside Wait, so the press arrives while the task is already waiting and has to
    // wake it.
    person.onWaiting = [&] { EXPECT_TRUE(tkPress(small.go)); };
    PersonAtScreen atScreen(person);

    const ULONG mask = signalMaskOf(small.window.get());
    ASSERT_NE(mask, 0u);
    EXPECT_EQ(Wait(mask), mask);
    // One turn of the person was enough: the press set the signal and Wait did not ask again.
    EXPECT_EQ(person.waits, 1);
    EXPECT_EQ(takeAllInput(small.window.get()), std::vector<ULONG>{WMHI_GADGETUP | goId});
    EXPECT_EQ(person.polled.front(), small.window.get());
}

TEST(ToolkitWindow, MessagesComeInTheOrderOfTheInput) {
    SmallWindow small;
    RA_OpenWindow(small.window.get());
    EXPECT_TRUE(tkPress(small.go));
    EXPECT_TRUE(tkPickChooser(small.chooser, 2));
    EXPECT_TRUE(tkCloseWindow(small.window.get()));
    // The close request before this did not close the window, so the button still takes a press.
    EXPECT_TRUE(tkPress(small.go));
    std::vector<UWORD> codes;
    EXPECT_EQ(takeAllInput(small.window.get(), &codes),
              (std::vector<ULONG>{WMHI_GADGETUP | goId, WMHI_GADGETUP | chooserId, WMHI_CLOSEWINDOW, WMHI_GADGETUP | goId}));
    // Codes line up with results by index; entry 1 is the chooser's release and carries the picked
    // label's number, 2.
    EXPECT_EQ(codes[1], 2);
}

TEST(ToolkitWindow, ACloseRequestIsRefusedAndQueued) {
    SmallWindow small;
    Object* window = small.window.get();
    RA_OpenWindow(window);
    EXPECT_TRUE(tkCloseWindow(window));
    // A close request is a message to the program; the window goes away when RA_CloseWindow is
    // called.
    EXPECT_TRUE(tkIsOpen(window));
    EXPECT_EQ(takeAllInput(window), std::vector<ULONG>{WMHI_CLOSEWINDOW});

    RA_CloseWindow(window);
    EXPECT_FALSE(tkIsOpen(window));
    // Starts at 1 so that a GetAttr that wrote nothing could not pass for a closed window.
    uintptr_t open = 1;
    GetAttr(WINDOW_Window, window, &open);
    EXPECT_EQ(open, 0u);
    EXPECT_TRUE(tkOpenWindows().empty());
}

TEST(ToolkitWindow, DelayHandlesWindowEventsAndLeavesTheirInputQueued) {
    SmallWindow small;
    RA_OpenWindow(small.window.get());
    auto* frame = static_cast<WindowObject*>(small.window.get())->frame.get();
    // A close request from the window manager arrives while the task pauses.
    QCoreApplication::postEvent(frame, new QCloseEvent);
    // The close event was posted, not sent, so it is still waiting in Qt's queue and is handled
    // only if Delay runs the events.
    Delay(1);
    EXPECT_TRUE(tkIsOpen(small.window.get()));
    EXPECT_EQ(takeAllInput(small.window.get()), std::vector<ULONG>{WMHI_CLOSEWINDOW});
}

TEST(ToolkitWindow, AWindowWithoutCloseGadgetOffersNone) {
    SmallWindow small(false);
    RA_OpenWindow(small.window.get());
    // Without the gadget the request is refused outright, and nothing is queued, unlike the
    // refused-but-reported close above.
    EXPECT_FALSE(tkCloseWindow(small.window.get()));
    EXPECT_TRUE(takeAllInput(small.window.get()).empty());
}

TEST(ToolkitWindow, DisabledGadgetsAndClosedWindowsRefuseInput) {
    SmallWindow small;
    Object* window = small.window.get();
    Window* open = RA_OpenWindow(window);
    SetGadgetAttrs(small.go, open, nullptr, {{GA_Disabled, true}});
    EXPECT_TRUE(tkIsDisabled(small.go));
    EXPECT_FALSE(tkPress(small.go));
    // The status line was never disabled; it refuses because it is read-only.
    EXPECT_FALSE(tkPress(small.status));
    EXPECT_TRUE(takeAllInput(window).empty());

    // Enabled again first, so that the refusals below can come only from the window being closed.
    SetGadgetAttrs(small.go, open, nullptr, {{GA_Disabled, false}});
    RA_CloseWindow(window);
    EXPECT_FALSE(tkPress(small.go));
    EXPECT_FALSE(tkPickChooser(small.chooser, 1));
}

TEST(ToolkitWindow, SettingTheChooserQueuesNothingAndAPickQueuesItsRelease) {
    SmallWindow small;
    Window* open = RA_OpenWindow(small.window.get());
    SetGadgetAttrs(small.chooser, open, nullptr, {{CHOOSER_Selected, 2}});
    uintptr_t selected = 0;
    GetAttr(CHOOSER_Selected, small.chooser, &selected);
    EXPECT_EQ(selected, 2u);
    EXPECT_EQ(tkGadgetText(small.chooser), "Changed");
    // A selection set by the program is no input. Were it queued, a program that sets the chooser
    // while handling its release would answer itself.
    EXPECT_TRUE(takeAllInput(small.window.get()).empty());

    EXPECT_TRUE(tkPickChooser(small.chooser, 1));
    std::vector<UWORD> codes;
    EXPECT_EQ(takeAllInput(small.window.get(), &codes), std::vector<ULONG>{WMHI_GADGETUP | chooserId});
    // The code is the picked label's number, 1 for "New".
    EXPECT_EQ(codes, std::vector<UWORD>{1});
    GetAttr(CHOOSER_Selected, small.chooser, &selected);
    EXPECT_EQ(selected, 1u);
}

TEST(ToolkitWindow, ReturnInAStringFieldQueuesItsRelease) {
    SmallWindow small;
    Window* open = RA_OpenWindow(small.window.get());
    SetGadgetAttrs(small.field, open, nullptr, {{STRINGA_TextVal, "preset"}});
    EXPECT_EQ(attributeText(small.field, STRINGA_TextVal), "preset");
    // Typing replaces the whole content: the text read back below is "foo", not "presetfoo".
    EXPECT_TRUE(tkTypeText(small.field, "foo"));
    EXPECT_TRUE(takeAllInput(small.window.get()).empty());
    // On a string field a press stands for Return, and this is what queues the release; the typing
    // alone queued nothing.
    EXPECT_TRUE(tkPress(small.field));
    EXPECT_EQ(takeAllInput(small.window.get()), std::vector<ULONG>{WMHI_GADGETUP | textId});
    EXPECT_EQ(attributeText(small.field, STRINGA_TextVal), "foo");

    EXPECT_EQ(IDoMethod(small.window.get(), WM_ACTIVATEGADGET, reinterpret_cast<uintptr_t>(small.field)), 1u);
    EXPECT_TRUE(tkIsActive(small.field));
    EXPECT_FALSE(tkIsActive(small.go));
}

TEST(ToolkitWindow, GadgetsAreFoundByTheirLabelWithinOneWindow) {
    // Both windows have the same ids and labels, so a search that strayed outside its window would
    // return the other one's gadget.
    SmallWindow first;
    SmallWindow second;
    EXPECT_EQ(tkFindGadget(first.window.get(), "Go"), first.go);
    EXPECT_EQ(tkFindGadget(second.window.get(), "Go"), second.go);
    // The field has no text of its own to be found by; it is found through the CHILD_Label given
    // to it in the layout.
    EXPECT_EQ(tkFindGadget(first.window.get(), "Search Text:"), first.field);
    EXPECT_EQ(tkFindGadgetById(second.window.get(), textId), second.field);
    EXPECT_EQ(tkFindGadget(first.window.get(), "Stop"), nullptr);
}

TEST(ToolkitWindow, TheBusyPointerFollowsTheAttribute) {
    SmallWindow small;
    RA_OpenWindow(small.window.get());
    EXPECT_FALSE(tkBusyPointer(small.window.get()));
    SetAttrs(small.window.get(), {{WA_BusyPointer, true}});
    EXPECT_TRUE(tkBusyPointer(small.window.get()));
    SetAttrs(small.window.get(), {{WA_BusyPointer, false}});
    EXPECT_FALSE(tkBusyPointer(small.window.get()));
}

TEST(ToolkitWindow, OpenWindowsAreListedInOpeningOrderWithTheirTitles) {
    SmallWindow first;
    SmallWindow second;
    RA_OpenWindow(second.window.get());
    RA_OpenWindow(first.window.get());
    // Opening a window that is open already gives back the same handle and leaves its place in the
    // order alone.
    EXPECT_EQ(RA_OpenWindow(second.window.get()), RA_OpenWindow(second.window.get()));
    // The second window was opened first, so it leads the list although it was created later.
    EXPECT_EQ(tkOpenWindows(), (std::vector<Object*>{second.window.get(), first.window.get()}));
    EXPECT_EQ(tkWindowTitle(first.window.get()), "Small");
}

struct ShownText {
    const char* name;
    const char* bytes;
    const char* shown;  // UTF-8
};

// Puts the case's name in failure messages in place of the struct's bytes.
void PrintTo(const ShownText& value, std::ostream* out) { *out << value.name; }

class ToolkitTexts : public ::testing::TestWithParam<ShownText> {};

TEST_P(ToolkitTexts, AreShownAsTheyAreWithoutShortcutMarkers) {
    const ShownText& text = GetParam();
    SmallWindow small;
    Window* open = RA_OpenWindow(small.window.get());
    SetGadgetAttrs(small.status, open, nullptr, {{GA_Text, text.bytes}});
    // A button without a mnemonic marker; the marker's own tests are with the menus and keys.
    SetGadgetAttrs(small.go, open, nullptr, {{GA_Underscore, 0}, {GA_Text, text.bytes}});
    // tkGadgetText gives UTF-8 whatever the program passed: the single byte e9 comes back as c3
    // a9, while text that was already c3 a9 is unchanged.
    EXPECT_EQ(tkGadgetText(small.status), text.shown);
    EXPECT_EQ(tkGadgetText(small.go), text.shown);

    // The status line's widget takes its text when it next paints.
    releaseHeldPaints();
    auto* statusLabel = qobject_cast<QLabel*>(small.status->widget());
    ASSERT_NE(statusLabel, nullptr);
    // Plain text keeps QLabel from guessing that a text with tags in it is rich text.
    EXPECT_EQ(statusLabel->textFormat(), Qt::PlainText);
    EXPECT_EQ(statusLabel->text().toStdString(), text.shown);
    auto* button = qobject_cast<QPushButton*>(small.go->widget());
    ASSERT_NE(button, nullptr);
    // Qt reads a single '&' in button text as a mnemonic marker, so a text passed on unchanged
    // could give the button a shortcut and lose the character on screen.
    EXPECT_TRUE(button->shortcut().isEmpty());
    // The search takes the program's own bytes, not the UTF-8 form, and returns the button
    // although the status line shows the same text.
    EXPECT_EQ(tkFindGadget(small.window.get(), text.bytes), small.go);
}

// "Markers" covers a doubled, a leading and a trailing marker at once. Latin1 and Utf8 differ in
// their bytes but must show the same text.
INSTANTIATE_TEST_SUITE_P(Toolkit, ToolkitTexts,
                         ::testing::Values(ShownText{"Ampersand", "Save & Quit", "Save & Quit"},
                                           ShownText{"Underscore", "a_b", "a_b"},
                                           ShownText{"Markers", "&&_x_&", "&&_x_&"},
                                           ShownText{"Latin1", "caf\xe9", "caf\xc3\xa9"},
                                           ShownText{"Utf8", "caf\xc3\xa9", "caf\xc3\xa9"}),
                         [](const ::testing::TestParamInfo<ShownText>& param) { return std::string(param.param.name); });

TEST(ToolkitWindow, AStatusTextTooLongForTheLineIsShortenedInItsMiddle) {
    SmallWindow small;
    Window* open = RA_OpenWindow(small.window.get());
    auto* label = qobject_cast<QLabel*>(small.status->widget());
    ASSERT_NE(label, nullptr);
    // Much longer than a 300 pixel window can show, with a beginning and an end that are both
    // worth keeping.
    const std::string whole = "Downloaded 11 of 76 files; 65 failed: Could not write to "
                              "/mnt/small/mirror/util/text/a/long/way/down/WordCount_lha.readme: disk full";
    SetGadgetAttrs(small.status, open, nullptr, {{GA_Text, whole.c_str()}});
    releaseHeldPaints();
    const QString shown = label->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Downloaded 11"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("disk full"))) << shown.toStdString();
    // U+2026 is the ellipsis that stands where the middle was cut out.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
    // The tooltip holds the whole text while the line is shortened, and is empty again once
    // everything fits.
    EXPECT_EQ(label->toolTip().toStdString(), whole);
    EXPECT_EQ(tkGadgetText(small.status), whole) << "the program and the person's seams read the whole text";
    // A wider window has room for it all.
    static_cast<WindowObject*>(small.window.get())->frame->resize(label->fontMetrics().horizontalAdvance(label->toolTip()) + 100, 200);
    // The frame was made 100 pixels wider than the whole text. The label learns its new width from
    // events, so they must run before it is read.
    processPendingEvents();
    EXPECT_EQ(label->text().toStdString(), whole);
    EXPECT_TRUE(label->toolTip().isEmpty());
}

TEST(ToolkitWindow, ALatin1TextSetByTheProgramReadsBackAsItsOwnBytes) {
    SmallWindow small;
    RA_OpenWindow(small.window.get());
    // No window is passed here, and the gadget still takes the text. The hex escape ends at the
    // first 'r' because that is not a hex digit; a letter from a to f there would be read as part
    // of it.
    SetGadgetAttrs(small.field, nullptr, nullptr, {{STRINGA_TextVal, "Work:d\xf6rr/"}});
    EXPECT_EQ(attributeText(small.field, STRINGA_TextVal), "Work:d\xf6rr/");
    // The same text in its two forms: the attribute keeps the program's byte f6, and the person's
    // view has the UTF-8 pair c3 b6.
    EXPECT_EQ(tkGadgetText(small.field), "Work:d\xc3\xb6rr/");
}

TEST(ToolkitWindow, TheGaugeKeepsItsLevelAboveTheMaximumAndShowsFull) {
    Object* gauge = NewObject(FUELGAUGE_CLASS, {{FUELGAUGE_Min, 0}});
    OwnedObject window(NewObject(WINDOW_CLASS, {{WA_Width, 200},
                                                {WINDOW_Layout, NewObject(LAYOUT_CLASS, {{LAYOUT_AddChild, gauge}})}}));
    Window* open = RA_OpenWindow(window.get());
    // The maximum is set before the level, and the level then goes past it on purpose.
    SetGadgetAttrs(gauge, open, nullptr, {{FUELGAUGE_Max, 1000}});
    SetGadgetAttrs(gauge, open, nullptr, {{FUELGAUGE_Level, 5000}});
    EXPECT_EQ(tkGaugeMax(gauge), 1000);
    EXPECT_EQ(tkGaugeLevel(gauge), 5000);
    releaseHeldPaints();
    auto* bar = qobject_cast<QProgressBar*>(gauge->widget());
    ASSERT_NE(bar, nullptr);
    // The widget is held to its range: level 5000 of 1000 shows as 1000, a full bar, while the
    // gadget still reports 5000.
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(bar->maximum(), 1000);
}

TEST(ToolkitWindow, AWindowGivenARefWindowIsTransientForIt) {
    SmallWindow main;
    // WINDOW_RefWindow takes the handle of an open window, so the main window has to be opened
    // before the other is created.
    Window* mainWindow = RA_OpenWindow(main.window.get());
    OwnedObject prefs(NewObject(WINDOW_CLASS, {{WA_Title, "Prefs"},
                                               {WINDOW_RefWindow, mainWindow},
                                               {WINDOW_Layout, NewObject(LAYOUT_CLASS, {})}}));
    // Given no RefWindow, so it serves as the counterexample that tkIsTransientFor does not simply
    // say yes.
    SmallWindow loose;
    ASSERT_NE(RA_OpenWindow(prefs.get()), nullptr);
    RA_OpenWindow(loose.window.get());
    EXPECT_TRUE(tkIsTransientFor(prefs.get(), main.window.get()));
    EXPECT_FALSE(tkIsTransientFor(loose.window.get(), main.window.get()));
    // Closed and opened again, it still belongs to its owner.
    RA_CloseWindow(prefs.get());
    RA_OpenWindow(prefs.get());
    EXPECT_TRUE(tkIsTransientFor(prefs.get(), main.window.get()));
}

TEST(ToolkitWindow, AWindowOutlivesTheWindowItBelongedTo) {
    // Held by pointer so that it can be destroyed in the middle of the test.
    auto main = std::make_unique<SmallWindow>();
    Window* mainWindow = RA_OpenWindow(main->window.get());
    OwnedObject search(NewObject(WINDOW_CLASS, {{WA_Title, "Search"},
                                                {WINDOW_RefWindow, mainWindow},
                                                {WINDOW_Layout, NewObject(LAYOUT_CLASS, {})}}));
    ASSERT_NE(RA_OpenWindow(search.get()), nullptr);
    // Disposes the owner while the window that refers to it is open. Neither the close nor the
    // second opening below may depend on the owner any more.
    main.reset();
    EXPECT_TRUE(tkIsOpen(search.get()));
    RA_CloseWindow(search.get());
    EXPECT_NE(RA_OpenWindow(search.get()), nullptr);
}

TEST(ToolkitWindow, ALockedWindowClickedOrActivatedBringsForwardTheWindowThatBelongsToIt) {
    SmallWindow main;
    Window* mainWindow = RA_OpenWindow(main.window.get());
    OwnedObject prefs(NewObject(WINDOW_CLASS, {{WA_Title, "Prefs"},
                                               {WA_Activate, true},
                                               {WINDOW_RefWindow, mainWindow},
                                               {WINDOW_Layout, NewObject(LAYOUT_CLASS, {})}}));
    ASSERT_NE(RA_OpenWindow(prefs.get()), nullptr);
    // A third window, unrelated to the other two, that can take the front away from prefs.
    SmallWindow other;
    RA_OpenWindow(other.window.get());
    // Asking for activation does not take effect at once; the events must run before
    // tkActiveWindow is read.
    auto activate = [](Object* window) {
        static_cast<WindowObject*>(window)->frame->activateWindow();
        processPendingEvents();
    };
    // The platform activates windows shown a moment ago when it gets round to it: before the lock.
    processPendingEvents();
    SetAttrs(main.window.get(), {{WINDOW_LockWindow, true}});
    activate(other.window.get());
    // Asserted because the next checks mean nothing otherwise: with prefs still in front, they
    // would pass without the click doing anything.
    ASSERT_EQ(tkActiveWindow(), other.window.get());
    EXPECT_TRUE(tkClickWindow(main.window.get()));
    EXPECT_EQ(tkActiveWindow(), prefs.get()) << "the window that waits for an answer comes to the front";
    // The click was passed on to prefs and left no input behind in the locked window.
    EXPECT_TRUE(takeAllInput(main.window.get()).empty());
    // A click on its title: the window manager activates it, and it passes that on.
    activate(main.window.get());
    EXPECT_EQ(tkActiveWindow(), prefs.get());
    // Unlocked, the main window takes its clicks again and keeps the front.
    SetAttrs(main.window.get(), {{WINDOW_LockWindow, false}});
    activate(main.window.get());
    EXPECT_TRUE(tkClickWindow(main.window.get()));
    // Prefs is still open here, so this shows that the lock, and not the mere ownership, passes
    // the activation on.
    EXPECT_EQ(tkActiveWindow(), main.window.get());
}

TEST(ToolkitWindow, ALockedWindowDropsEveryInputAndShowsTheBusyPointer) {
    SmallWindow small;
    Object* window = small.window.get();
    RA_OpenWindow(window);
    // Queued before the lock and not drained, to show that locking drops new input but keeps what
    // is already there.
    EXPECT_TRUE(tkPress(small.go));
    SetAttrs(window, {{WINDOW_LockWindow, true}});
    EXPECT_TRUE(tkIsLocked(window));
    EXPECT_TRUE(tkBusyPointer(window) || static_cast<WindowObject*>(window)->frame->cursor().shape() == Qt::WaitCursor);
    // A person's clicks, keys and close requests meanwhile never happen, now or later.
    EXPECT_FALSE(tkPress(small.go));
    EXPECT_FALSE(tkPressKey(window, "Escape"));
    EXPECT_FALSE(tkCloseWindow(window));
    auto* frame = static_cast<WindowObject*>(window)->frame.get();
    // The close event and the click() below go straight to the Qt widgets, past the tk functions
    // that refuse by themselves, so the lock has to stop them on its own.
    QCloseEvent closeRequest;
    QCoreApplication::sendEvent(frame, &closeRequest);
    static_cast<QPushButton*>(small.go->widget())->click();
    SetAttrs(window, {{WINDOW_LockWindow, false}});
    EXPECT_FALSE(tkIsLocked(window));
    EXPECT_EQ(frame->cursor().shape(), Qt::ArrowCursor);
    // Only what came before the lock is there.
    EXPECT_EQ(takeAllInput(window), std::vector<ULONG>{WMHI_GADGETUP | goId});
    // The button works again after unlocking, and its one release shows that the click made during
    // the lock was not held back for later.
    EXPECT_TRUE(tkPress(small.go));
    EXPECT_EQ(takeAllInput(window), std::vector<ULONG>{WMHI_GADGETUP | goId});
}

TEST(ToolkitWindow, WindowBoxAttributesPlaceTheWindowAndReadWhereItIsNow) {
    SmallWindow placed;
    Object* window = placed.window.get();
    // Set before the window is opened, so it is placed there from the start.
    SetAttrs(window, {{WA_Left, 40}, {WA_Top, 30}, {WA_Width, 360}, {WA_Height, 220}});
    RA_OpenWindow(window);
    // Goes through intptr_t to keep the sign: a left edge of -5 is a huge number as uintptr_t and
    // must come back as -5.
    auto box = [window](Tag tag) {
        uintptr_t value = 0;
        GetAttr(tag, window, &value);
        return static_cast<LONG>(static_cast<intptr_t>(value));
    };
    EXPECT_EQ(box(WA_Left), 40);
    EXPECT_EQ(box(WA_Top), 30);
    EXPECT_EQ(box(WA_Width), 360);
    EXPECT_EQ(box(WA_Height), 220);
    auto* frame = static_cast<WindowObject*>(window)->frame.get();
    frame->setGeometry(70, 50, 400, 260);
    // Compared with x() and not with 70, because setGeometry places the inner area while x()
    // includes a window frame, where there is one.
    EXPECT_EQ(box(WA_Left), frame->x());
    EXPECT_EQ(box(WA_Width), 400);
    EXPECT_EQ(box(WA_Height), 260);

    // A place remembered from a larger screen is brought back onto this one.
    SmallWindow far;
    SetAttrs(far.window.get(), {{WA_Left, 30000}, {WA_Top, 20000}, {WA_Width, 300}, {WA_Height, 200}});
    RA_OpenWindow(far.window.get());
    // The available area leaves out space the desktop reserves, such as a panel.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    auto* farFrame = static_cast<WindowObject*>(far.window.get())->frame.get();
    EXPECT_TRUE(screen.contains(QRect(farFrame->pos(), farFrame->size()))) << farFrame->x() << "," << farFrame->y();
}

// Wherever a saved place or size would put a window, it opens whole on the screen: moved inside,
// smaller when it would not fit, but never below the size that shows all of its controls.
TEST(ToolkitWindow, ASavedPlaceOffTheScreenOrASizeLargerThanItOpensWhollyVisible) {
    // The cases below use this rectangle, so they hold on a screen of any size.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* name;
        LONG left, top, width, height;
    } cases[] = {
        {"left of and above the screen", -3000, -3000, 300, 200},
        {"right of the screen", 30000, 100, 300, 200},
        {"below the screen", 100, 30000, 300, 200},
        {"bottom edge on the screen's", 0, screen.bottom() - 50, 300, 200},
        {"larger than the screen", 0, 0, 20000, 20000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmallWindow small;
        SetAttrs(small.window.get(), {{WA_Left, c.left}, {WA_Top, c.top}, {WA_Width, c.width}, {WA_Height, c.height}});
        RA_OpenWindow(small.window.get());
        processPendingEvents();
        auto* frame = static_cast<WindowObject*>(small.window.get())->frame.get();
        // frameGeometry includes the window manager's frame, so the title bar has to be on the
        // screen too.
        EXPECT_TRUE(screen.contains(frame->frameGeometry())) << frame->x() << "," << frame->y() << " " << frame->width()
                                                             << "x" << frame->height();
        // Shrinking to fit stops at the minimum size hint, below which controls would be cut off.
        EXPECT_GE(frame->width(), frame->minimumSizeHint().width());
        EXPECT_GE(frame->height(), frame->minimumSizeHint().height());
    }
}

// Counts the paints a widget receives.
struct PaintCount : QObject {
    int paints = 0;
    // Returning false lets the event go on to the widget, so counting does not stop the painting.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST(ToolkitWindow, TheGaugeAndStatusLineArePaintedFromTheEventLoopNotByEachChange) {
    Object* gauge = NewObject(FUELGAUGE_CLASS, {{FUELGAUGE_Min, 0}});
    Object* status = NewObject(BUTTON_CLASS, {{GA_ReadOnly, true}, {GA_Text, ""}});
    OwnedObject window(NewObject(WINDOW_CLASS, {{WA_Width, 200},
                                                {WINDOW_Layout, NewObject(LAYOUT_CLASS, {{LAYOUT_Orientation, LAYOUT_ORIENT_VERT},
                                                                                         {LAYOUT_AddChild, gauge},
                                                                                         {LAYOUT_AddChild, status}})}}));
    Window* open = RA_OpenWindow(window.get());
    // Gets the paints caused by opening out of the way before the counters go in; otherwise they
    // would be counted as well.
    releaseHeldPaints();
    processPendingEvents();
    // Declared after the window, so they are destroyed before it; Qt drops a destroyed filter from
    // the widgets it watched.
    PaintCount gaugePaints, statusPaints;
    gauge->widget()->installEventFilter(&gaugePaints);
    status->widget()->installEventFilter(&statusPaints);
    SetGadgetAttrs(gauge, open, nullptr, {{FUELGAUGE_Max, 1000}});
    std::string text;
    for (int level = 1; level <= 1000; ++level) {
        SetGadgetAttrs(gauge, open, nullptr, {{FUELGAUGE_Level, level}});
        text = "Downloading: " + std::to_string(level);
        SetGadgetAttrs(status, open, nullptr, {{GA_Text, text.c_str()}});
    }
    // A thousand changes to each gadget and no paint yet, because the event loop has not run since
    // the counters went in.
    EXPECT_EQ(gaugePaints.paints, 0);
    EXPECT_EQ(statusPaints.paints, 0);
    // The gadgets' own state is already at the last values, ahead of the widgets.
    EXPECT_EQ(tkGaugeLevel(gauge), 1000);
    EXPECT_EQ(tkGadgetText(status), "Downloading: 1000");
    // Before the task sleeps, what it set last is shown and painted, once.
    releaseHeldPaints();
    // The 1000 held changes collapse into one paint that shows the last of them.
    EXPECT_EQ(gaugePaints.paints, 1);
    EXPECT_EQ(statusPaints.paints, 1);
    EXPECT_EQ(qobject_cast<QProgressBar*>(gauge->widget())->maximum(), 1000);
    EXPECT_EQ(qobject_cast<QProgressBar*>(gauge->widget())->value(), 1000);
    EXPECT_EQ(qobject_cast<QLabel*>(status->widget())->text(), "Downloading: 1000");
}

TEST(ToolkitWindowDeathTest, APersonWhoNeverActsEndsTheRunInsteadOfHanging) {
    SmallWindow small;
    RA_OpenWindow(small.window.get());
    // Has no onWaiting, so it returns from being asked without giving any input, and the signal
    // waited for cannot come.
    ScriptedPerson idle;
    PersonAtScreen atScreen(idle);
    // EXPECT_DEATH runs the call in a child process and matches the text against its error output,
    // so this process goes on. The main function picks the threadsafe style, in which the child
    // runs this test again from its start, windows included.
    EXPECT_DEATH(Wait(signalMaskOf(small.window.get())), "the person did nothing");
}

}  // namespace
