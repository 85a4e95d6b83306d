// Menus: a NewMenu array becomes a QMenuBar with its shortcuts; OnMenu and OffMenu by menu number.
#include "platform/toolkit/toolkit_menus.h"

#include <algorithm>

#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

#include "platform/toolkit/toolkit_input.h"
#include "platform/toolkit/toolkit_text.h"
#include "platform/toolkit/toolkit_window.h"

namespace {

// The separator mark is a pointer value compared by address, not a text, so this test has to come
// before anything reads nm_Label as a string.
bool isBar(const NewMenu& entry) { return entry.nm_Label == NM_BARLABEL; }

constexpr QChar MNEMONIC_MARKER = QLatin1Char('_');

QString labelOf(const NewMenu& entry) { return withMnemonic(textFromBytes(entry.nm_Label), MNEMONIC_MARKER); }

// Returns a separator's action too, so that it takes a slot in the title's items and the item
// numbers after it still match the array. Writes subMenu only for an entry with sub-items that is
// not a separator; other callers may pass null.
QAction* addEntry(WindowObject& window, QMenu& menu, const NewMenu& entry, bool hasSubItems, QMenu** subMenu) {
    if (isBar(entry)) return menu.addSeparator();
    QAction* action = nullptr;
    if (hasSubItems) {
        *subMenu = menu.addMenu(labelOf(entry));
        // An item that opens a sub-menu gets no triggered handler: only its sub-items queue picks.
        action = (*subMenu)->menuAction();
    } else {
        action = menu.addAction(labelOf(entry));
        // Cut to 16 bits because the message carries it in the low word beside WMHI_MENUPICK: user
        // data 0x10005 would arrive as 5. The handler holds the window by reference, so the window
        // must outlive the action.
        const auto userData = static_cast<UWORD>(reinterpret_cast<uintptr_t>(entry.nm_UserData));
        QObject::connect(action, &QAction::triggered, [&window, userData] {
            queueInput(window, InputMessage{WMHI_MENUPICK | userData, userData, {}, false});
        });
    }
    if (entry.nm_CommKey && *entry.nm_CommKey) {
        const QKeySequence key = QKeySequence::fromString(QString::fromUtf8(entry.nm_CommKey), QKeySequence::PortableText);
        // A key the window takes itself is shown where the menu shows shortcuts, without binding it twice.
        if (entry.nm_Flags & NM_COMMKEYSHOWN)
            action->setText(action->text() + QLatin1Char('\t') + key.toString(QKeySequence::NativeText));
        else
            action->setShortcut(key);
    }
    action->setEnabled((entry.nm_Flags & NM_ITEMDISABLED) == 0);
    return action;
}

// Separators are passed over, and of two equal labels the first wins.
QAction* findByLabel(const std::vector<QAction*>& actions, const QString& label) {
    for (QAction* action : actions)
        if (!action->isSeparator() && menuActionLabel(action) == label) return action;
    return nullptr;
}

QAction* firstUsableTitle(const MenuStrip& strip) {
    for (const MenuStrip::Title& title : strip.titles)
        if (title.action->isEnabled()) return title.action;
    return nullptr;
}

}  // namespace

// Walks the flat array once, with titleMenu and subMenu as the open levels. Titles, items and
// sub-items are stored in array order, because menuAction uses their positions as the parts of a
// menu number. Null entries give an empty bar. The frame must already have a layout.
std::unique_ptr<MenuStrip> buildMenuStrip(WindowObject& window, const NewMenu* entries) {
    auto strip = std::make_unique<MenuStrip>();
    strip->bar = new QMenuBar(window.frame.get());
    // One look on every desktop: the strip stays in the window, as the platform has it.
    strip->bar->setNativeMenuBar(false);
    QMenu* titleMenu = nullptr;
    QMenu* subMenu = nullptr;
    for (const NewMenu* entry = entries; entry && entry->nm_Type != NM_END; ++entry) {
        // Looking one entry ahead stays inside the array, since the loop ends at NM_END before
        // reading past it.
        const bool nextIsSub = entry[1].nm_Type == NM_SUB;
        switch (entry->nm_Type) {
        case NM_TITLE: {
            titleMenu = strip->bar->addMenu(labelOf(*entry));
            titleMenu->menuAction()->setEnabled((entry->nm_Flags & NM_MENUDISABLED) == 0);
            strip->titles.push_back(MenuStrip::Title{titleMenu->menuAction(), {}});
            subMenu = nullptr;
            break;
        }
        case NM_ITEM:
            if (!titleMenu) break;
            // Closes the previous item's sub-menu. Otherwise an NM_SUB after a separator would
            // land in the older menu but be recorded under the separator.
            subMenu = nullptr;
            strip->titles.back().items.push_back(
                MenuStrip::Item{addEntry(window, *titleMenu, *entry, nextIsSub, &subMenu), {}});
            break;
        case NM_SUB:
            if (!subMenu) break;
            // The last item is the one subMenu belongs to, as both change together at NM_ITEM.
            strip->titles.back().items.back().subItems.push_back(addEntry(window, *subMenu, *entry, false, nullptr));
            break;
        default:
            break;
        }
    }
    window.frame->layout()->setMenuBar(strip->bar);
    // F10 goes to the menu bar, as on every desktop; the bar owns the shortcut.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), strip->bar);
    QMenuBar* bar = strip->bar;
    // The raw pointer stays good when the unique_ptr is moved, as the strip itself does not move.
    // The bar is the connection's context and removeMenuStrip deletes it before the strip, so the
    // handler ends first.
    MenuStrip* built = strip.get();
    QObject::connect(menuKey, &QShortcut::activated, bar, [bar, built] {
        if (QAction* first = firstUsableTitle(*built)) bar->setActiveAction(first);
    });
    return strip;
}

// The layout lets go of the bar before it is deleted, and the bar takes its menus and the F10
// shortcut with it. The pointer ends up null, so a second call does nothing.
void removeMenuStrip(std::unique_ptr<MenuStrip>& strip) {
    if (!strip) return;
    if (QWidget* frame = strip->bar->parentWidget(); frame && frame->layout()) frame->layout()->setMenuBar(nullptr);
    delete strip->bar;
    strip.reset();
}

// Bits 0 to 4 hold the title, 5 to 10 the item and 11 to 15 the sub-item, each counted from 0 with
// separators included. 6209 is 1 + (2 << 5) + (3 << 11): title 1, item 2, sub-item 3.
QAction* menuAction(MenuStrip& strip, UWORD menuNumber) {
    const UWORD menu = menuNumber & 0x1f;
    const UWORD item = (menuNumber >> 5) & 0x3f;
    const UWORD sub = (menuNumber >> 11) & 0x1f;
    if (menu >= strip.titles.size()) return nullptr;
    MenuStrip::Title& title = strip.titles[menu];
    if (item == NOITEM) return title.action;
    if (item >= title.items.size()) return nullptr;
    MenuStrip::Item& entry = title.items[item];
    if (sub == NOSUB) return entry.action;
    return sub < entry.subItems.size() ? entry.subItems[sub] : nullptr;
}

QAction* menuActionByPath(MenuStrip& strip, const std::string& path) {
    const QStringList labels = textFromBytes(path.c_str()).split(QLatin1Char('/'));
    if (labels.size() < 2 || labels.size() > 3) return nullptr;
    for (MenuStrip::Title& title : strip.titles) {
        if (menuActionLabel(title.action) != labels[0]) continue;
        for (MenuStrip::Item& item : title.items) {
            if (item.action->isSeparator() || menuActionLabel(item.action) != labels[1]) continue;
            // A two-part path to an item with sub-items gives null, since that item only opens a
            // menu. The first item with a matching label decides; later ones are not tried.
            if (labels.size() == 2) return item.subItems.empty() ? item.action : nullptr;
            return findByLabel(item.subItems, labels[2]);
        }
    }
    return nullptr;
}

bool menuActionUsable(MenuStrip& strip, QAction* action) {
    for (MenuStrip::Title& title : strip.titles) {
        for (MenuStrip::Item& item : title.items) {
            const bool itsItem = item.action == action;
            const bool itsSubItem = std::find(item.subItems.begin(), item.subItems.end(), action) != item.subItems.end();
            if (!itsItem && !itsSubItem) continue;
            // Each level is asked because disabling a title or item through its action leaves the
            // flags of the actions below it unchanged.
            return title.action->isEnabled() && item.action->isEnabled() && action->isEnabled();
        }
    }
    return false;
}

void OnMenu(Window* window, UWORD menuNumber) {
    WindowObject* object = windowObjectOf(window);
    if (!object || !object->menuStrip) return;
    if (QAction* action = menuAction(*object->menuStrip, menuNumber)) action->setEnabled(true);
}

// With NOITEM in the number the whole title is disabled; its items keep their own state for when
// OnMenu enables the title again.
void OffMenu(Window* window, UWORD menuNumber) {
    WindowObject* object = windowObjectOf(window);
    if (!object || !object->menuStrip) return;
    if (QAction* action = menuAction(*object->menuStrip, menuNumber)) action->setEnabled(false);
}

QString menuActionLabel(const QAction* action) {
    const QString text = action->text().section(QLatin1Char('\t'), 0, 0);
    QString read;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Drops one '&' and takes the next character as it is: "&Open" reads "Open", "A && B"
        // reads "A & B". A lone '&' at the end is kept.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        read += text[i];
    }
    return read;
}
