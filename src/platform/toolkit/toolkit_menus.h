// The menu strip of a window object: NewMenu entries on Qt's menu bar, each pick queued as a message.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "platform/toolkit/toolkit.h"

class QAction;
class QMenuBar;
struct WindowObject;

struct MenuStrip {
    struct Item {
        QAction* action = nullptr;       // owned by its menu
        std::vector<QAction*> subItems;  // owned by the item's sub-menu
    };
    struct Title {
        QAction* action = nullptr;  // the title's own action on the bar
        std::vector<Item> items;
    };
    QMenuBar* bar = nullptr;  // owned by the window's frame
    std::vector<Title> titles;
};

// Builds the strip on the window's frame (replacing an earlier one); picks reach the window's queue.
std::unique_ptr<MenuStrip> buildMenuStrip(WindowObject& window, const NewMenu* entries);
// Takes the strip's bar off the frame and frees it.
void removeMenuStrip(std::unique_ptr<MenuStrip>& strip);
// The action a menu number names; null when it names nothing.
QAction* menuAction(MenuStrip& strip, UWORD menuNumber);
// The action of "Title/Item" or "Title/Item/Sub" by the labels a person reads; null for none.
QAction* menuActionByPath(MenuStrip& strip, const std::string& path);
// What a person reads on an action: its text without the mnemonic's '&' and the key shown after a tab.
QString menuActionLabel(const QAction* action);
// True when a person can pick the action: it and every menu above it are enabled.
bool menuActionUsable(MenuStrip& strip, QAction* action);
