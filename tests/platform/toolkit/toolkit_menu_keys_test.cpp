// Menus and keys: a menu strip from NewMenu with picks, shortcuts and OnMenu/OffMenu; Escape as
// WMHI_RAWKEY whatever has the keyboard, Return when no gadget took it; the list's Return,
// double-click and key moves.
#include <QMenuBar>

#include <gtest/gtest.h>

#include "platform/toolkit/toolkit_window.h"
#include "toolkit_test_support.h"

namespace {

// Drives a window's menu strip and keyboard through the tk functions and compares what
// RA_HandleInput then returns. A test builds its own MenuWindow, acts on it and drains the queue,
// so a check sees just the input since the last drain. A result is a WMHI class combined with a
// gadget id, a key code or, for menus, the user data from this enum. The list test takes its
// results one at a time instead, because the kind of release is read from the gadget between them.
enum : UWORD { pickRefresh = 21, pickPrefs, pickQuit, pickOpen, pickSorted };
constexpr UWORD fieldId = 14;
constexpr UWORD quietFieldId = 15;
constexpr UWORD listId = 2;

// Position gives an entry its number, counted from 0 with the separator included: Open is menu 1,
// item 0. The last field holds a small integer cast to a pointer, not an address, and a pick
// returns it in its result.
const NewMenu menus[] = {
    {NM_TITLE, "Project", nullptr, 0, 0, nullptr},
    {NM_ITEM, "Refresh", "F5", 0, 0, reinterpret_cast<APTR>(pickRefresh)},
    {NM_ITEM, "Preferences…", nullptr, 0, 0, reinterpret_cast<APTR>(pickPrefs)},
    {NM_ITEM, NM_BARLABEL, nullptr, 0, 0, nullptr},
    {NM_ITEM, "Quit", "Ctrl+Q", 0, 0, reinterpret_cast<APTR>(pickQuit)},
    {NM_TITLE, "Commands", nullptr, 0, 0, nullptr},
    {NM_ITEM, "Open", nullptr, NM_ITEMDISABLED, 0, reinterpret_cast<APTR>(pickOpen)},
    {NM_ITEM, "View", nullptr, 0, 0, nullptr},
    {NM_SUB, "Sorted", nullptr, 0, 0, reinterpret_cast<APTR>(pickSorted)},
    {NM_END, nullptr, nullptr, 0, 0, nullptr},
};

// A window with the menu strip, a field that reports Return, one that does not, and a list.
struct MenuWindow {
    // Members are initialised in the order they are declared, so the gadgets must stand above the
    // window whose layout takes them.
    Object* field = NewObject(STRING_CLASS, {{GA_ID, fieldId}, {GA_RelVerify, true}});
    Object* quietField = NewObject(STRING_CLASS, {{GA_ID, quietFieldId}, {STRINGA_Placeholder, "127.0.0.1:80"}});
    Object* list = NewObject(LISTBROWSER_CLASS, {{GA_ID, listId}, {GA_RelVerify, true}, {LISTBROWSER_Hierarchical, true}});
    OwnedObject window{NewObject(WINDOW_CLASS, {
        {WA_Title, "Menus"},
        {WA_Width, 320},
        {WA_Height, 240},
        {WINDOW_NewMenu, menus},
        {WINDOW_Layout, NewObject(LAYOUT_CLASS, {{LAYOUT_Orientation, LAYOUT_ORIENT_VERT},
                                                 {LAYOUT_AddChild, field},
                                                 {LAYOUT_AddChild, quietField},
                                                 {LAYOUT_AddChild, list}})},
    })};
    // Needs the finished window object, so it has to stay below it.
    Window* open = RA_OpenWindow(window.get());
    RowList rows;
    // SHOWCHILDREN keeps the two generation 2 rows in view below this one, which the Down key test
    // relies on.
    Node* game = rows.add(1, "game", LBFLG_HASCHILDREN | LBFLG_SHOWCHILDREN);
    Node* foo = rows.add(2, "Foo.lha (1000)");
    Node* bar = rows.add(2, "Bar.lha (800)");

    // The labels go in from the body because by then the rows are filled and the window is open.
    MenuWindow() { SetGadgetAttrs(list, open, nullptr, {{LISTBROWSER_Labels, &rows.list}}); }
    // Members die in reverse order, so the rows are freed before the window is disposed. Taking
    // the labels out first keeps the list gadget from pointing at freed nodes.
    ~MenuWindow() { SetGadgetAttrs(list, open, nullptr, {{LISTBROWSER_Labels, nullptr}}); }
    void focus(Object* gadget) { IDoMethod(window.get(), WM_ACTIVATEGADGET, reinterpret_cast<uintptr_t>(gadget)); }
    // Read this right after taking a result: the value changes from one release to the next.
    ULONG relEvent() {
        uintptr_t event = 0;
        GetAttr(LISTBROWSER_RelEvent, list, &event);
        return static_cast<ULONG>(event);
    }
};

TEST(ToolkitMenus, APickOrItsShortcutQueuesTheItemsUserData) {
    MenuWindow menu;
    EXPECT_TRUE(tkPickMenu(menu.window.get(), "Project/Refresh"));
    EXPECT_TRUE(tkPickMenu(menu.window.get(), "Commands/View/Sorted"));
    EXPECT_TRUE(tkPressKey(menu.window.get(), "F5"));
    EXPECT_TRUE(tkPressKey(menu.window.get(), "Ctrl+Q"));
    std::vector<UWORD> codes;
    // F5 gives the same result as picking Refresh, so that value is expected twice, in first and
    // third place.
    EXPECT_EQ(takeAllInput(menu.window.get(), &codes),
              (std::vector<ULONG>{WMHI_MENUPICK | pickRefresh, WMHI_MENUPICK | pickSorted, WMHI_MENUPICK | pickRefresh,
                                  WMHI_MENUPICK | pickQuit}));
    // The code carries the user data as well, here 21 for Refresh.
    EXPECT_EQ(codes.front(), pickRefresh);
    EXPECT_TRUE(tkGrabWindow(menu.window.get(), grabPath("menu_window.png")));
}

TEST(ToolkitMenus, OffMenuAndOnMenuSwitchItemsByNumberSeparatorsCounted) {
    MenuWindow menu;
    EXPECT_EQ(tkMenuItemEnabled(menu.window.get(), "Commands/Open"), false);
    EXPECT_FALSE(tkPickMenu(menu.window.get(), "Commands/Open"));
    OnMenu(menu.open, FULLMENUNUM(1, 0, NOSUB));
    EXPECT_EQ(tkMenuItemEnabled(menu.window.get(), "Commands/Open"), true);

    // Quit is the fourth item of Project: the separator before it has a number too.
    OffMenu(menu.open, FULLMENUNUM(0, 3, NOSUB));
    EXPECT_EQ(tkMenuItemEnabled(menu.window.get(), "Project/Quit"), false);
    EXPECT_FALSE(tkPickMenu(menu.window.get(), "Project/Quit"));
    // The key press itself counts as delivered even with Quit off; that it had no effect shows in
    // the empty queue on the next check.
    EXPECT_TRUE(tkPressKey(menu.window.get(), "Ctrl+Q"));
    EXPECT_TRUE(takeAllInput(menu.window.get()).empty());

    // A whole menu off takes its items with it; numbers that name nothing change nothing.
    OffMenu(menu.open, FULLMENUNUM(0, NOITEM, NOSUB));
    EXPECT_EQ(tkMenuItemEnabled(menu.window.get(), "Project/Refresh"), false);
    OnMenu(menu.open, FULLMENUNUM(0, NOITEM, NOSUB));
    EXPECT_EQ(tkMenuItemEnabled(menu.window.get(), "Project/Refresh"), true);
    OffMenu(menu.open, FULLMENUNUM(7, 0, NOSUB));
    OffMenu(menu.open, FULLMENUNUM(0, 40, NOSUB));
    OffMenu(nullptr, FULLMENUNUM(0, 0, NOSUB));
    EXPECT_EQ(tkMenuItemEnabled(menu.window.get(), "Project/Refresh"), true);
    // An item that does not exist gives nullopt, which differs from the false of an item that is
    // off.
    EXPECT_EQ(tkMenuItemEnabled(menu.window.get(), "Project/Nothing"), std::nullopt);
}

TEST(ToolkitKeys, EscapeAndReturnThatNoGadgetTakesComeAsRawKeys) {
    MenuWindow menu;
    // This field has no GA_RelVerify, so it leaves Return and Enter to the window.
    menu.focus(menu.quietField);
    EXPECT_TRUE(tkPressKey(menu.window.get(), "Escape"));
    EXPECT_TRUE(tkPressKey(menu.window.get(), "Return"));
    EXPECT_TRUE(tkPressKey(menu.window.get(), "Enter"));
    EXPECT_TRUE(tkPressKey(menu.window.get(), "X"));
    std::vector<UWORD> codes;
    // Four presses give three results: X went into the field as text and queued nothing.
    EXPECT_EQ(takeAllInput(menu.window.get(), &codes),
              (std::vector<ULONG>{WMHI_RAWKEY | RAWKEY_ESC, WMHI_RAWKEY | RAWKEY_RETURN, WMHI_RAWKEY | RAWKEY_ENTER}));
    EXPECT_EQ(codes, (std::vector<UWORD>{RAWKEY_ESC, RAWKEY_RETURN, RAWKEY_ENTER}));
    EXPECT_EQ(tkGadgetText(menu.quietField), "x");
    EXPECT_EQ(tkPlaceholder(menu.quietField), "127.0.0.1:80");
}

TEST(ToolkitKeys, ReturnInAFieldThatReportsItIsItsReleaseAndNoKey) {
    MenuWindow menu;
    menu.focus(menu.field);
    EXPECT_TRUE(tkPressKey(menu.window.get(), "Return"));
    EXPECT_TRUE(tkPressKey(menu.window.get(), "Escape"));
    // The field has GA_RelVerify, so Return yields its release with id 14 and no RAWKEY_RETURN
    // beside it.
    EXPECT_EQ(takeAllInput(menu.window.get()), (std::vector<ULONG>{WMHI_GADGETUP | fieldId, WMHI_RAWKEY | RAWKEY_ESC}));
}

// Escape is the window's whatever has its keyboard, and comes once a press.
TEST(ToolkitKeys, EscapeComesOnceFromWhateverHasTheKeyboard) {
    MenuWindow menu;
    const std::vector<ULONG> once{WMHI_RAWKEY | RAWKEY_ESC};
    for (Object* gadget : {menu.field, menu.quietField, menu.list}) {
        menu.focus(gadget);
        EXPECT_TRUE(tkPressKey(menu.window.get(), "Escape"));
        // Draining inside the loop ties one result to one press; a second Escape from any gadget
        // would show here.
        EXPECT_EQ(takeAllInput(menu.window.get()), once);
    }
    // A menu closed with Escape leaves the strip holding the keyboard, and it takes the next Escape too.
    for (const char* title : {"Project", "Commands"}) {
        ASSERT_TRUE(tkOpenAndCloseMenu(menu.window.get(), title));
        EXPECT_EQ(takeAllInput(menu.window.get()), std::vector<ULONG>{}) << "closing the menu is not the window's Escape";
        EXPECT_TRUE(tkPressKey(menu.window.get(), "Escape"));
        EXPECT_TRUE(tkPressKey(menu.window.get(), "Escape"));
        EXPECT_EQ(takeAllInput(menu.window.get()), (std::vector<ULONG>{WMHI_RAWKEY | RAWKEY_ESC, WMHI_RAWKEY | RAWKEY_ESC}));
    }
    EXPECT_FALSE(tkOpenAndCloseMenu(menu.window.get(), "Nothing"));
}

TEST(ToolkitKeys, ReturnAndDoubleClickOnARowAndKeyMovesReportTheListsRelease) {
    MenuWindow menu;
    // A double-click queues two releases, the first as LBRE_NORMAL and the second as
    // LBRE_DOUBLECLICK.
    EXPECT_TRUE(tkDoubleClickRow(menu.list, menu.foo));
    UWORD code = 0;
    EXPECT_EQ(RA_HandleInput(menu.window.get(), &code), WMHI_GADGETUP | listId);
    EXPECT_EQ(menu.relEvent(), LBRE_NORMAL);
    EXPECT_EQ(RA_HandleInput(menu.window.get(), &code), WMHI_GADGETUP | listId);
    EXPECT_EQ(menu.relEvent(), LBRE_DOUBLECLICK);

    menu.focus(menu.list);
    EXPECT_TRUE(tkPressKey(menu.window.get(), "Down"));
    EXPECT_EQ(RA_HandleInput(menu.window.get(), &code), WMHI_GADGETUP | listId);
    EXPECT_EQ(menu.relEvent(), LBRE_NORMAL);
    uintptr_t selected = 0;
    GetAttr(LISTBROWSER_SelectedNode, menu.list, &selected);
    // The double-click left Foo selected, so Down lands on Bar, the next row.
    EXPECT_EQ(reinterpret_cast<Node*>(selected), menu.bar);

    EXPECT_TRUE(tkPressKey(menu.window.get(), "Return"));
    EXPECT_EQ(RA_HandleInput(menu.window.get(), &code), WMHI_GADGETUP | listId);
    EXPECT_EQ(menu.relEvent(), LBRE_DOUBLECLICK);
    EXPECT_TRUE(tkPressKey(menu.window.get(), "Escape"));
    // Escape standing alone here also shows that Return on the row queued no raw key after its
    // release.
    EXPECT_EQ(takeAllInput(menu.window.get()), (std::vector<ULONG>{WMHI_RAWKEY | RAWKEY_ESC}));
}

}  // namespace
