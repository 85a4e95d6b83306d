// Rebuilding the main list from the tree, counting the statuses, and the selected row.
#include "ui/entry_list.h"

#include <charconv>
#include <cstdio>
#include <string_view>

#include "ui/window_events.h"

namespace {

bool viewShows(ULONG viewFilter, EntryStatus status) {
    switch (viewFilter) {
    case VIEW_ALL:
        return true;
    case VIEW_DOWNLOADED:
        return status != EntryStatus::New;
    case VIEW_NEW:
        return status == EntryStatus::New;
    case VIEW_CHANGED:
        return status == EntryStatus::Changed;
    case VIEW_NEW_CHANGED:
        return status == EntryStatus::New || status == EntryStatus::Changed;
    case VIEW_OBSOLETE:
        return status == EntryStatus::Obsolete;
    default:
        return false;
    }
}

void countArchive(GuiContext& gui, EntryStatus status) {
    switch (status) {
    case EntryStatus::Equal: ++gui.equalCount; break;
    case EntryStatus::Obsolete: ++gui.obsoleteCount; break;
    case EntryStatus::New: ++gui.newCount; break;
    case EntryStatus::Changed: ++gui.changedCount; break;
    }
}

void attachRows(GuiContext& gui, List* rows) {
    SetGadgetAttrs(gui.listGadget, gui.mainWindow, nullptr, {{LISTBROWSER_Labels, rows}});
}

void showCounts(GuiContext& gui) {
    char text[96];
    std::snprintf(text, sizeof text, "Equal: %d, Obsolete: %d, New: %d, Changed: %d", static_cast<int>(gui.equalCount),
                  static_cast<int>(gui.obsoleteCount), static_cast<int>(gui.newCount),
                  static_cast<int>(gui.changedCount));
    setStatusText(gui, text);
}

Node* makeMainRow(GuiContext& gui, RepoEntry& entry, LONG depth, ULONG flags, LONG pen, std::string_view text) {
    // The text lives in the GuiContext's store, freed with the rows, instead of a copy per node.
    return AllocListBrowserNode(1, {
        {LBNA_Generation, depth},
        {LBNA_Flags, flags},
        {LBNA_UserData, &entry},
        {LBNA_Column, 0},
        {LBNCA_CopyText, false},
        {LBNCA_Text, gui.mainRowTexts.store(text)},
        {LBNCA_FGPen, pen},
    });
}

bool fillLevel(GuiContext& gui, RepoDir& level, LONG depth, std::string& scratchText) {
    bool empty = true;
    for (RepoEntry* entry = level.first; entry; entry = entry->next) {
        if (entry->kind == EntryKind::Directory) {
            Node* row = makeMainRow(gui, *entry, depth, LBFLG_HASCHILDREN, -1, entry->name);
            if (!row) return empty;
            AddTail(gui.mainList.get(), row);
            const bool subEmpty = !entry->subDir || fillLevel(gui, *entry->subDir, depth + 1, scratchText);
            if (subEmpty) {
                Remove(row);
                FreeListBrowserNode(row);
            } else {
                empty = false;
            }
            continue;
        }
        if (isReadmeEntry(*entry)) continue;
        countArchive(gui, entry->status);
        if (!viewShows(gui.viewFilter, entry->status)) continue;
        empty = false;
        formatArchiveText(*entry, scratchText);
        const LONG pen = statusPen(gui, entry->status);
        Node* row = makeMainRow(gui, *entry, depth, pen != -1 ? LBFLG_CUSTOMPENS : 0u, pen, scratchText);
        if (!row) return empty;
        AddTail(gui.mainList.get(), row);
    }
    return empty;
}

void freeMainRows(GuiContext& gui) {
    freeRows(*gui.mainList);
    gui.mainRowTexts.clear();
}

}  // namespace

bool isReadmeEntry(const RepoEntry& entry) {
    return entry.kind == EntryKind::File && std::string_view(entry.name).ends_with(".readme");
}

LONG statusPen(const GuiContext& gui, EntryStatus status) {
    switch (status) {
    case EntryStatus::Equal: return gui.equalPen;
    case EntryStatus::Obsolete: return gui.obsoletePen;
    case EntryStatus::New: return gui.newPen;
    case EntryStatus::Changed: return gui.changedPen;
    }
    return -1;
}

void formatArchiveText(const RepoEntry& entry, std::string& text) {
    char size[16];
    const auto sizeEnd = std::to_chars(size, size + sizeof size, entry.size).ptr;
    const bool described = entry.description && !entry.description->empty();
    text.assign(entry.name);
    text.append(" (");
    text.append(size, sizeEnd);
    text.push_back(')');
    if (described) {
        text.append(":  ");
        text.append(*entry.description);
    }
}

Node* makeDirectoryRow(RepoEntry& entry, LONG depth) {
    return AllocListBrowserNode(1, {
        {LBNA_Generation, depth},
        {LBNA_Flags, LBFLG_HASCHILDREN},
        {LBNA_UserData, &entry},
        {LBNA_Column, 0},
        {LBNCA_CopyText, true},
        {LBNCA_Text, entry.name.c_str()},
    });
}

Node* makeArchiveRow(const GuiContext& gui, RepoEntry& entry, LONG depth, std::string& scratchText) {
    formatArchiveText(entry, scratchText);
    const LONG pen = statusPen(gui, entry.status);
    // Without its pen the row keeps the list's normal text colour instead of an undefined one.
    return AllocListBrowserNode(1, {
        {LBNA_Generation, depth},
        {LBNA_Flags, pen != -1 ? LBFLG_CUSTOMPENS : 0u},
        {LBNA_UserData, &entry},
        {LBNA_Column, 0},
        {LBNCA_CopyText, true},
        {LBNCA_Text, scratchText.c_str()},
        {LBNCA_FGPen, pen},
    });
}

void freeRows(List& rows) {
    while (Node* row = RemHead(&rows)) FreeListBrowserNode(row);
}

void rebuildEntryList(GuiContext& gui, RepoDir& root) {
    uintptr_t selected = 0;
    GetAttr(CHOOSER_Selected, gui.viewChooser, &selected);
    gui.viewFilter = static_cast<ULONG>(selected);

    if (gui.viewFilter == VIEW_SEARCH_RESULTS) {
        attachRows(gui, gui.searchList.get());
        // The main list is not shown here and the tree may have changed under it; the next
        // pick of another view rebuilds it anyway.
        freeMainRows(gui);
        return;
    }

    attachRows(gui, nullptr);
    freeMainRows(gui);
    gui.equalCount = gui.obsoleteCount = gui.newCount = gui.changedCount = 0;
    fillEntryRows(gui, root, 1);
    HideAllListBrowserChildren(gui.mainList.get());
    showCounts(gui);
    attachRows(gui, gui.mainList.get());
}

bool fillEntryRows(GuiContext& gui, RepoDir& level, LONG depth) {
    std::string scratchText;
    return fillLevel(gui, level, depth, scratchText);
}

RepoEntry* selectedEntry(GuiContext& gui) {
    uintptr_t row = 0;
    GetAttr(LISTBROWSER_SelectedNode, gui.listGadget, &row);
    if (!row) return nullptr;
    uintptr_t entry = 0;
    GetListBrowserNodeAttrs(reinterpret_cast<Node*>(row), {{LBNA_UserData, &entry}});
    return reinterpret_cast<RepoEntry*>(entry);
}

void refreshSelectedRow(GuiContext& gui) {
    uintptr_t row = 0;
    GetAttr(LISTBROWSER_SelectedNode, gui.listGadget, &row);
    if (!row) return;
    uintptr_t entry = 0;
    GetListBrowserNodeAttrs(reinterpret_cast<Node*>(row), {{LBNA_UserData, &entry}});
    const RepoEntry* selected = reinterpret_cast<RepoEntry*>(entry);
    if (!selected || selected->kind == EntryKind::Directory) return;
    const LONG pen = statusPen(gui, selected->status);
    // The attached list redraws the row itself, so it stays attached and keeps its selection
    // and scroll position.
    SetListBrowserNodeAttrs(reinterpret_cast<Node*>(row), {
        {LBNA_Flags, pen != -1 ? LBFLG_CUSTOMPENS : 0u},
        {LBNCA_FGPen, pen},
    });
}

void clearEntryRows(GuiContext& gui) {
    attachRows(gui, nullptr);
    freeMainRows(gui);
    freeRows(*gui.searchList);
}
