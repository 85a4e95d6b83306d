// The main window's menu strip and its switching with the controls.
#include "ui/main_menu.h"

#include <cstdint>
#include <optional>

#include "ui/gui_context.h"

namespace {

// Defines the main window's menu as one constant table and switches its items as the program's
// state changes. Each command item carries its CommandId in nm_UserData, the same id a button for
// that command uses. setMenuCommands walks this table to work out the item numbers, so items can
// be added or moved without keeping a second list.
APTR command(CommandId id) { return reinterpret_cast<APTR>(static_cast<uintptr_t>(id)); }

// '_' marks each title's and item's mnemonic: no two alike among the titles, nor within one menu,
// nor between the titles and the window's buttons.
const NewMenu MAIN_MENU[] = {
    {NM_TITLE, "_Project", nullptr, 0, 0, nullptr},
    {NM_ITEM, "_Refresh", "F5", NM_ITEMDISABLED, 0, command(CMD_REFRESH)},
    {NM_ITEM, "_Preferences\u2026", nullptr, NM_ITEMDISABLED, 0, command(CMD_PREFS)},
    {NM_ITEM, NM_BARLABEL, nullptr, 0, 0, nullptr},
    {NM_ITEM, "_Quit", "Ctrl+Q", 0, 0, command(CMD_QUIT)},
    {NM_TITLE, "Co_mmands", nullptr, 0, 0, nullptr},
    {NM_ITEM, "_Open", nullptr, NM_ITEMDISABLED, 0, command(CMD_OPEN)},
    {NM_ITEM, "_Download", nullptr, NM_ITEMDISABLED, 0, command(CMD_DOWNLOAD)},
    {NM_ITEM, "_Readme", nullptr, NM_ITEMDISABLED, 0, command(CMD_README)},
    {NM_ITEM, NM_BARLABEL, nullptr, 0, 0, nullptr},
    {NM_ITEM, "Download _Changed", nullptr, NM_ITEMDISABLED, 0, command(CMD_DOWNLOAD_CHANGED)},
    {NM_ITEM, "Download _New and Changed", nullptr, NM_ITEMDISABLED, 0, command(CMD_DOWNLOAD_NEW_CHANGED)},
    {NM_ITEM, "De_lete Obsolete", nullptr, NM_ITEMDISABLED, 0, command(CMD_DELETE_OBSOLETE)},
    {NM_ITEM, NM_BARLABEL, nullptr, 0, 0, nullptr},
    {NM_ITEM, "_Search\u2026", "Ctrl+F", NM_ITEMDISABLED, 0, command(CMD_SEARCH)},
    {NM_ITEM, NM_BARLABEL, nullptr, 0, 0, nullptr},
    // The window takes Escape itself, so the key only shows here.
    {NM_ITEM, "S_top", "Escape", NM_ITEMDISABLED | NM_COMMKEYSHOWN, 0, command(CMD_STOP)},
    {NM_TITLE, "_Help", nullptr, 0, 0, nullptr},
    {NM_ITEM, "_Contents\u2026", "F1", 0, 0, command(CMD_HELP)},
    {NM_ITEM, NM_BARLABEL, nullptr, 0, 0, nullptr},
    {NM_ITEM, "_About", nullptr, 0, 0, command(CMD_ABOUT)},
    {NM_END, nullptr, nullptr, 0, 0, nullptr},
};

// Quit stays on whatever the program is doing (during a transfer it stops it first); About waits like the commands,
// since its requester cannot come up while a transfer runs; so does the help.
bool alwaysOn(uintptr_t id) { return id == CMD_QUIT; }

// Switches every item whose command switch answers with true or false; none leaves it as it is.
template <class Switch>
void switchMenuItems(GuiContext& gui, Switch onFor) {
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
        const UWORD number = FULLMENUNUM(menu, item++, NOSUB);
        if (!id || alwaysOn(id)) continue;
        const std::optional<bool> on = onFor(id);
        if (!on) continue;
        if (*on)
            OnMenu(gui.mainWindow, number);
        else
            OffMenu(gui.mainWindow, number);
    }
}

bool actsOnSelection(uintptr_t id) { return id == CMD_OPEN || id == CMD_DOWNLOAD || id == CMD_README; }

}  // namespace

void setMenuCommands(GuiContext& gui, bool commandsOn, bool stopOn) {
    switchMenuItems(gui, [=](uintptr_t id) -> std::optional<bool> { return id == CMD_STOP ? stopOn : commandsOn; });
}

void setMenuSelectionCommands(GuiContext& gui, bool on) {
    switchMenuItems(gui, [=](uintptr_t id) -> std::optional<bool> {
        if (!actsOnSelection(id)) return std::nullopt;
        return on;
    });
}

const NewMenu* mainMenuStrip() { return MAIN_MENU; }
