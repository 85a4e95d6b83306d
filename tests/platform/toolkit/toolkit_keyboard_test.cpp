// The keyboard as the desktop's guides have it: mnemonics on menu titles and buttons, F10 to the
// menu bar, a key shown beside an item the window takes itself, Return on a focused button, and
// names and help bubbles for assistive technology.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include "platform/toolkit/toolkit_window.h"
#include "toolkit_test_support.h"

namespace {

// Menu picks are numbered from 21 and gadgets from 31, so an id found in a queued code belongs to
// one group only.
enum : UWORD { pickRefresh = 21, pickStop, pickAbout };
enum : UWORD { goId = 31, haltId, fieldId, listId };

// An underscore marks the letter that becomes the mnemonic. Refresh gives F5 without a flag, which
// binds the key; Stop adds NM_COMMKEYSHOWN, so Escape is displayed beside the item but still
// arrives as a raw key. NM_END closes the array, which is passed without a length.
const NewMenu menus[] = {
    {NM_TITLE, "_Project", nullptr, 0, 0, nullptr},
    {NM_ITEM, "_Refresh", "F5", 0, 0, reinterpret_cast<APTR>(pickRefresh)},
    {NM_ITEM, "S_top", "Escape", NM_COMMKEYSHOWN, 0, reinterpret_cast<APTR>(pickStop)},
    {NM_TITLE, "_Help", nullptr, 0, 0, nullptr},
    {NM_ITEM, "_About", nullptr, 0, 0, reinterpret_cast<APTR>(pickAbout)},
    {NM_END, nullptr, nullptr, 0, 0, nullptr},
};

// Member order matters: the gadgets are created first because the initialiser of window puts them
// into its layout, and open needs the finished window. The gadget pointers are plain handles for
// the tests; window is the member held by an OwnedObject.
struct KeyboardWindow {
    Object* go = NewObject(BUTTON_CLASS, {{GA_ID, goId}, {GA_Text, "_Go"}, {GA_RelVerify, true}, {GA_HintInfo, "Go on"}});
    Object* halt = NewObject(BUTTON_CLASS, {{GA_ID, haltId}, {GA_Text, "Ha_lt"}, {GA_RelVerify, true}});
    Object* field = NewObject(STRING_CLASS, {{GA_ID, fieldId}, {GA_RelVerify, true}});
    Object* list = NewObject(LISTBROWSER_CLASS, {{GA_ID, listId}, {GA_AccessibleName, "Archives"}});
    // CHILD_Label applies to the child added just before it, so the label has to stay directly
    // after field. Moved behind list, it would name the list, and Alt+N would no longer lead to
    // the field.
    OwnedObject window{NewObject(WINDOW_CLASS, {
        {WA_Title, "Keys"},
        {WA_Width, 320},
        {WINDOW_NewMenu, menus},
        {WINDOW_Layout, NewObject(LAYOUT_CLASS, {{LAYOUT_Orientation, LAYOUT_ORIENT_VERT},
                                                 {LAYOUT_AddChild, field},
                                                 {CHILD_Label, NewObject(LABEL_CLASS, {{LABEL_Text, "_Name:"}})},
                                                 {LAYOUT_AddChild, list},
                                                 {LAYOUT_AddChild, go},
                                                 {LAYOUT_AddChild, halt}})},
    })};
    Window* open = RA_OpenWindow(window.get());

    void focus(Object* gadget) { IDoMethod(window.get(), WM_ACTIVATEGADGET, reinterpret_cast<uintptr_t>(gadget)); }
};

// The menu that is popped up now, and closes it; empty when none is.
std::string takeOpenMenu() {
    // With no popup, or one that is no QMenu, the cast gives null and the caller gets an empty
    // string.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return {};
    // The title is copied before the menu closes and keeps Qt's ampersand, so "_Project" reads
    // "&Project".
    const std::string title = menu->title().toStdString();
    menu->close();
    // Lets the closing finish, so that the next key press goes to the window and not to a popup
    // still up.
    processPendingEvents();
    return title;
}

TEST(ToolkitKeyboard, AltWithATitlesMnemonicOpensItsMenuAndF10TheFirst) {
    KeyboardWindow keys;
    // A menu already open here would make the first case pass without its key.
    ASSERT_EQ(takeOpenMenu(), "");
    const struct {
        const char* key;
        const char* menu;
    } cases[] = {{"Alt+P", "&Project"}, {"Alt+H", "&Help"}, {"F10", "&Project"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(tkPressKey(keys.window.get(), c.key));
        // Checking also closes the menu, which each following case depends on.
        EXPECT_EQ(takeOpenMenu(), c.menu);
    }
    EXPECT_TRUE(takeAllInput(keys.window.get()).empty()) << "opening a menu picks nothing";
}

TEST(ToolkitKeyboard, AButtonsMnemonicAndReturnOnAFocusedButtonPressIt) {
    KeyboardWindow keys;
    EXPECT_TRUE(tkPressKey(keys.window.get(), "Alt+G"));
    EXPECT_TRUE(tkPressKey(keys.window.get(), "Alt+L"));
    keys.focus(keys.go);
    EXPECT_TRUE(tkPressKey(keys.window.get(), "Return"));
    EXPECT_TRUE(tkPressKey(keys.window.get(), "Enter"));
    keys.focus(keys.halt);
    EXPECT_TRUE(tkPressKey(keys.window.get(), "Return"));
    // The queue is read in order, one release per press: go by Alt+G, halt by Alt+L, go by Return
    // and by Enter, halt by Return. Moving the focus adds no entry of its own.
    EXPECT_EQ(takeAllInput(keys.window.get()), (std::vector<ULONG>{WMHI_GADGETUP | goId, WMHI_GADGETUP | haltId,
                                                                    WMHI_GADGETUP | goId, WMHI_GADGETUP | goId,
                                                                    WMHI_GADGETUP | haltId}));
    // The label's mnemonic moves the keyboard to the field it labels.
    EXPECT_TRUE(tkPressKey(keys.window.get(), "Alt+N"));
    EXPECT_TRUE(tkIsActive(keys.field));
    EXPECT_EQ(tkGadgetText(keys.go), "Go");
    EXPECT_EQ(tkFindGadget(keys.window.get(), "Halt"), keys.halt);
    EXPECT_EQ(tkFindGadget(keys.window.get(), "Name:"), keys.field);
    // Menu titles come first, then the layout from top to bottom. The letters of the items inside
    // the menus are not in this list.
    EXPECT_EQ(tkMnemonics(keys.window.get()), (std::vector<std::string>{"p", "h", "n", "g", "l"}));
}

TEST(ToolkitKeyboard, AKeyTheWindowTakesItselfIsShownBesideItsItemWithoutBindingIt) {
    KeyboardWindow keys;
    QAction* stop = menuActionByPath(*static_cast<WindowObject*>(keys.window.get())->menuStrip, "Project/Stop");
    ASSERT_NE(stop, nullptr);
    EXPECT_TRUE(stop->shortcut().isEmpty());
    // Qt shows what follows a tab in an action's text as its key, so the hint can appear while
    // shortcut() stays empty.
    EXPECT_EQ(stop->text().section(QLatin1Char('\t'), 1).toStdString(), "Esc");
    QAction* refresh = menuActionByPath(*static_cast<WindowObject*>(keys.window.get())->menuStrip, "Project/Refresh");
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(refresh->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_TRUE(tkPressKey(keys.window.get(), "Escape"));
    // Had Escape been bound to the item, the action would have taken it and a menu pick would be
    // queued instead.
    EXPECT_EQ(takeAllInput(keys.window.get()), std::vector<ULONG>{WMHI_RAWKEY | RAWKEY_ESC}) << "a key, not a pick";
}

TEST(ToolkitKeyboard, EveryControlHasANameForAssistiveTechnologyAndHintsShowAsBubbles) {
    KeyboardWindow keys;
    // A button by its text, a labelled field by its label, the list by the name it was given.
    EXPECT_EQ(tkAccessibleName(keys.go), "Go");
    EXPECT_EQ(tkAccessibleName(keys.halt), "Halt");
    // The label's text is "_Name:"; the spoken name drops both the underscore and the colon, while
    // tkFindGadget above is given "Name:" with its colon.
    EXPECT_EQ(tkAccessibleName(keys.field), "Name");
    EXPECT_EQ(tkAccessibleName(keys.list), "Archives");
    EXPECT_EQ(tkHint(keys.go), "Go on");
    // This button was made without GA_HintInfo, which gives an empty hint and not its label.
    EXPECT_EQ(tkHint(keys.halt), "");
}

}  // namespace
