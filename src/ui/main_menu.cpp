// The main window's menu strip and its switching with the controls.
#include "ui/main_menu.h"

#include <cstdint>

#include "ui/gui_context.h"

namespace {

// Defines the main window's menu as one constant table and switches its items as the program's
// state changes. Each command item carries its CommandId in nm_UserData, the same id a button for
// that command uses. setMenuCommands walks this table to work out the item numbers, so items can
// be added or moved without keeping a second list.
APTR command(CommandId id) { return reinterpret_cast<APTR>(static_cast<uintptr_t>(id)); }

const NewMenu MAIN_MENU[] = {
    {NM_TITLE, "Project", nullptr, 0, 0, nullptr},
    {NM_ITEM, "Refresh", "F5", NM_ITEMDISABLED, 0, command(CMD_REFRESH)},
    {NM_ITEM, "Preferences\u2026", nullptr, NM_ITEMDISABLED, 0, command(CMD_PREFS)},
    {NM_ITEM, NM_BARLABEL, nullptr, 0, 0, nullptr},
    {NM_ITEM, "About", nullptr, 0, 0, command(CMD_ABOUT)},
    {NM_ITEM, NM_BARLABEL, nullptr, 0, 0, nullptr},
    {NM_ITEM, "Quit", "Ctrl+Q", 0, 0, command(CMD_QUIT)},
    {NM_TITLE, "Commands", nullptr, 0, 0, nullptr},
    {NM_ITEM, "Open", nullptr, NM_ITEMDISABLED, 0, command(CMD_OPEN)},
    {NM_ITEM, "Download", nullptr, NM_ITEMDISABLED, 0, command(CMD_DOWNLOAD)},
    {NM_ITEM, "Readme", nullptr, NM_ITEMDISABLED, 0, command(CMD_README)},
    {NM_ITEM, NM_BARLABEL, nullptr, 0, 0, nullptr},
    {NM_ITEM, "Download Changed", nullptr, NM_ITEMDISABLED, 0, command(CMD_DOWNLOAD_CHANGED)},
    {NM_ITEM, "Download New and Changed", nullptr, NM_ITEMDISABLED, 0, command(CMD_DOWNLOAD_NEW_CHANGED)},
    {NM_ITEM, "Delete Obsolete", nullptr, NM_ITEMDISABLED, 0, command(CMD_DELETE_OBSOLETE)},
    {NM_ITEM, NM_BARLABEL, nullptr, 0, 0, nullptr},
    {NM_ITEM, "Search\u2026", "Ctrl+F", NM_ITEMDISABLED, 0, command(CMD_SEARCH)},
    {NM_ITEM, NM_BARLABEL, nullptr, 0, 0, nullptr},
    {NM_ITEM, "Stop", nullptr, NM_ITEMDISABLED, 0, command(CMD_STOP)},
    {NM_END, nullptr, nullptr, 0, 0, nullptr},
};

// Quit stays on whatever the program is doing (during a transfer it stops it first); About waits like the commands,
// since its requester cannot come up while a transfer runs.
bool alwaysOn(uintptr_t id) { return id == CMD_QUIT; }

}  // namespace

const NewMenu* mainMenuStrip() { return MAIN_MENU; }

// Recomputes each item's position by counting titles and items in table order, from zero: Refresh
// is menu 0 item 0, Open is menu 1 item 0.
void setMenuCommands(GuiContext& gui, bool commandsOn, bool stopOn) {
    if (!gui.mainWindow) return;
    UWORD menu = 0, item = 0;
    bool first = true;
    for (const NewMenu* entry = MAIN_MENU; entry->nm_Type != NM_END; ++entry) {
        if (entry->nm_Type == NM_TITLE) {
            if (!first) ++menu;
            first = false;
            item = 0;
            continue;
        }
        const auto id = reinterpret_cast<uintptr_t>(entry->nm_UserData);
        // Separator bars take up a number too, so the count advances before they are skipped. In
        // Project the bar after Preferences is item 2, which makes About item 3 and Quit item 5.
        const UWORD number = FULLMENUNUM(menu, item++, NOSUB);
        if (!id || alwaysOn(id)) continue;
        // Stop has its own switch because it is wanted just when the other commands are off.
        const bool on = id == CMD_STOP ? stopOn : commandsOn;
        if (on)
            OnMenu(gui.mainWindow, number);
        else
            OffMenu(gui.mainWindow, number);
    }
}
