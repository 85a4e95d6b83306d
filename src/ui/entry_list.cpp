// Rebuilding the main list from the tree, counting the statuses, and the selected row.
#include "ui/entry_list.h"

#include <charconv>
#include <string_view>

#include "app/app_context.h"
#include "app/outcome.h"
#include "ui/list_shape.h"
#include "ui/window_events.h"

namespace {

// Turns the repository tree into the flat row list the list gadget shows, and keeps the rows and
// the counts line in step with the entries. A rebuild saves the open branches and the selection,
// detaches the list, frees the old rows, walks the tree, then attaches the new rows and selects
// again. Main list rows point at entries and at texts in mainRowTexts, so the rows have to be
// freed before either goes. A single changed entry is redrawn in place through an index from entry
// to rows, which must be dropped whenever rows come or go.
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

// Before a comparison every local file is only known to be on disk: the views of a status
// show none of them, "All" and "Downloaded" show them all.
bool viewShowsUncompared(ULONG viewFilter) { return viewFilter == VIEW_ALL || viewFilter == VIEW_DOWNLOADED; }

void attachRows(GuiContext& gui, List* rows) {
    SetGadgetAttrs(gui.listGadget, gui.mainWindow, nullptr, {{LISTBROWSER_Labels, rows}});
}

}  // namespace

void showCountsLine(GuiContext& gui) {
    Outcome line;
    // A comparison with a saved index keeps saying of when it is, whatever the view.
    if (gui.owner && gui.owner->treeComparedWithSaved) {
        // Tested first because treeIsCompared is also true for a saved index, and the plain counts
        // would then hide that index's date.
        line.kind = OutcomeKind::ComparedWithSaved;
        line.reason = gui.owner->notComparedReason;
        line.indexDate = gui.owner->savedIndexDate;
    } else if (treeIsCompared(gui)) {
        line.kind = OutcomeKind::Compared;
        line.counts = gui.counts;
    } else {
        // Reached only with an owner, since treeIsCompared is true without one; that is why owner
        // is used here unchecked.
        line.kind = OutcomeKind::NotCompared;
        line.reason = gui.owner->notComparedReason;
    }
    setStatusText(gui, outcomeText(line).c_str());
}

namespace {

// A pen of -1 means no pen, so the custom pen flag is left out. Redrawing sets the flags anew
// through this too, so a row that loses its pen also loses the flag.
ULONG archiveRowFlags(LONG pen) { return pen != -1 ? LBFLG_CUSTOMPENS : 0u; }

// A directory row has neither a mark nor a hint.
struct RowLook {
    LONG pen = -1;
    ULONG glyph = GLYPH_NONE;
    std::string_view hint;
};

// With LBNCA_CopyText false the node refers to the stored text itself, so mainRowTexts may be
// cleared only after these rows are freed. An empty hint uses a literal and takes no room in the
// store.
Node* makeMainRow(GuiContext& gui, RepoEntry& entry, LONG depth, ULONG flags, const RowLook& look, std::string_view text) {
    // The texts live in the GuiContext's store, freed with the rows, instead of a copy per node.
    return AllocListBrowserNode(1, {
        {LBNA_Generation, depth},
        {LBNA_Flags, flags},
        {LBNA_UserData, &entry},
        {LBNA_Column, 0},
        {LBNCA_CopyText, false},
        {LBNCA_Text, gui.mainRowTexts.store(text)},
        {LBNCA_FGPen, look.pen},
        {LBNCA_Glyph, look.glyph},
        {LBNCA_HintInfo, look.hint.empty() ? "" : gui.mainRowTexts.store(look.hint)},
    });
}

// What a fill carries down the tree: the view's test and the directory path, for the open branches.
struct Fill {
    bool compared = true;
    // While false, path is not extended and wasOpen is not asked, which saves building a string
    // for each directory.
    bool keepsBranches = false;  // some branch was open before: the path is followed
    std::string path;
    std::string scratchText;
    std::string scratchHint;
};

// Adds the rows of one level and, by recursion, of the levels below; the list is flat and depth
// alone tells the gadget the nesting. The result tells the caller whether to keep the directory's
// own row. For a view of new archives, a directory holding only equal ones returns true and its
// row is taken out again.
bool fillLevel(GuiContext& gui, RepoDir& level, LONG depth, Fill& fill) {
    bool empty = true;
    for (RepoEntry* entry = level.first; entry; entry = entry->next) {
        if (entry->kind == EntryKind::Directory) {
            const size_t pathLength = fill.path.size();
            ULONG flags = LBFLG_HASCHILDREN;
            if (fill.keepsBranches) {
                if (pathLength > 0) fill.path += '/';
                fill.path += entry->name;
                if (wasOpen(gui, fill.path)) flags |= LBFLG_SHOWCHILDREN;
            }
            Node* row = makeMainRow(gui, *entry, depth, flags, RowLook{}, entry->name);
            if (!row) return empty;
            // The directory's row goes in before its children because they must follow it in the
            // list; whether it has any is known only after the recursion.
            AddTail(gui.mainList.get(), row);
            const bool subEmpty = !entry->subDir || fillLevel(gui, *entry->subDir, depth + 1, fill);
            // Cuts the path back to this level for the next sibling: "util" grows to "util/arc"
            // for the recursion and returns to its 4 characters.
            fill.path.resize(pathLength);
            if (subEmpty) {
                // Nothing was kept below this directory, so its row is the tail and can go without
                // leaving children behind.
                Remove(row);
                FreeListBrowserNode(row);
            } else {
                empty = false;
            }
            continue;
        }
        if (isReadmeEntry(*entry)) continue;
        // Counted before the view's test, so the counts cover archives the view hides.
        if (isCountedArchive(*entry)) gui.counts.add(entry->status);
        if (fill.compared ? !viewShows(gui.viewFilter, entry->status) : !viewShowsUncompared(gui.viewFilter)) continue;
        empty = false;
        formatArchiveText(*entry, fill.scratchText);
        formatArchiveHint(*entry, fill.compared, fill.scratchHint);
        const RowLook look{fill.compared ? statusPen(gui, entry->status) : -1, fill.compared ? statusGlyph(entry->status) : GLYPH_NONE,
                           fill.scratchHint};
        Node* row = makeMainRow(gui, *entry, depth, archiveRowFlags(look.pen), look, fill.scratchText);
        if (!row) return empty;
        AddTail(gui.mainList.get(), row);
    }
    return empty;
}

// Drops the index first, as it holds pointers to these rows, and the texts last, as the rows point
// into them. The gadget must no longer show mainList when this runs.
void freeMainRows(GuiContext& gui) {
    forgetRowIndex(gui);
    freeRows(*gui.mainList);
    gui.mainRowTexts.clear();
}

RepoEntry* rowEntry(Node* row) {
    uintptr_t entry = 0;
    GetListBrowserNodeAttrs(row, {{LBNA_UserData, &entry}});
    return reinterpret_cast<RepoEntry*>(entry);
}

// Gives an archive row its entry's pen, mark and hint, and its text when the size or description changed.
void redrawArchiveRow(const GuiContext& gui, Node* row, const RepoEntry& entry, std::string& scratchText) {
    const LONG pen = entryPen(gui, entry);
    const ULONG glyph = entryGlyph(gui, entry);
    std::string hint;
    formatArchiveHint(entry, treeIsCompared(gui), hint);
    formatArchiveText(entry, scratchText);
    uintptr_t shown = 0;
    // The text the node holds now is compared with the new one, so an unchanged text is not set
    // again.
    GetListBrowserNodeAttrs(row, {{LBNCA_Text, &shown}});
    if (shown && scratchText == reinterpret_cast<const char*>(shown)) {
        SetListBrowserNodeAttrs(row, {
            {LBNA_Flags, archiveRowFlags(pen)},
            {LBNCA_FGPen, pen},
            {LBNCA_Glyph, glyph},
            {LBNCA_CopyText, true},
            {LBNCA_HintInfo, hint.c_str()},
        });
        return;
    }
    // The text has to be copied here: scratchText is overwritten for the next row and is gone when
    // the caller returns.
    SetListBrowserNodeAttrs(row, {
        {LBNA_Flags, archiveRowFlags(pen)},
        {LBNCA_FGPen, pen},
        {LBNCA_Glyph, glyph},
        {LBNCA_CopyText, true},
        {LBNCA_Text, scratchText.c_str()},
        {LBNCA_HintInfo, hint.c_str()},
    });
}

void recolourRows(const GuiContext& gui, List& rows) {
    std::string scratchText;
    // The loop ends at the list's tail marker, the node without a successor, so an empty list
    // gives no pass.
    for (Node* row = rows.lh_Head; row->ln_Succ; row = row->ln_Succ) {
        const RepoEntry* entry = rowEntry(row);
        if (entry && entry->kind == EntryKind::File) redrawArchiveRow(gui, row, *entry, scratchText);
    }
}

// What each status means, for the row's hint and for assistive technology, which cannot see its colour.
const char* statusMeaning(EntryStatus status) {
    switch (status) {
    case EntryStatus::Equal: return "Equal: on disk with the index's size";
    case EntryStatus::Obsolete: return "Obsolete: on disk, no longer on the server";
    case EntryStatus::New: return "New: on the server, not on disk yet";
    case EntryStatus::Changed: return "Changed: on disk with another size than the index's";
    }
    return "";
}

}  // namespace

// Without an owner the tree counts as compared, so rows then get their status pens and marks.
bool treeIsCompared(const GuiContext& gui) {
    return !gui.owner || gui.owner->treeCompared || gui.owner->treeComparedWithSaved;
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

LONG entryPen(const GuiContext& gui, const RepoEntry& entry) {
    return treeIsCompared(gui) ? statusPen(gui, entry.status) : -1;
}

ULONG statusGlyph(EntryStatus status) {
    switch (status) {
    case EntryStatus::Equal: return GLYPH_CHECK;
    case EntryStatus::Obsolete: return GLYPH_CROSS;
    case EntryStatus::New: return GLYPH_PLUS;
    case EntryStatus::Changed: return GLYPH_CYCLE;
    }
    return GLYPH_NONE;
}

ULONG entryGlyph(const GuiContext& gui, const RepoEntry& entry) {
    return treeIsCompared(gui) ? statusGlyph(entry.status) : GLYPH_NONE;
}

// Replaces whatever hint held, so one buffer can serve many rows. A size of 1 gives "1 byte" and
// 999 gives "999 bytes"; from 1000 on, the rounded form follows in brackets.
void formatArchiveHint(const RepoEntry& entry, bool compared, std::string& hint) {
    hint.clear();
    if (compared) {
        hint.append(statusMeaning(entry.status));
        hint.push_back('\n');
    }
    hint.append(groupedNumber(entry.size));
    hint.append(entry.size == 1 ? " byte" : " bytes");
    if (entry.size >= 1000) {
        hint.append(" (");
        hint.append(byteSizeText(entry.size));
        hint.push_back(')');
    }
}

void formatArchiveText(const RepoEntry& entry, std::string& text) {
    // Room for any 64-bit number, which takes at most 20 characters. std::to_chars writes no NUL,
    // so the digits are appended up to sizeEnd.
    char size[24];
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

// Passing name.data() as a C string relies on the NUL that TreeStore::keep puts after each name.
Node* makeDirectoryRow(RepoEntry& entry, LONG depth) {
    return AllocListBrowserNode(1, {
        {LBNA_Generation, depth},
        {LBNA_Flags, LBFLG_HASCHILDREN},
        {LBNA_UserData, &entry},
        {LBNA_Column, 0},
        {LBNCA_CopyText, true},
        {LBNCA_Text, entry.name.data()},
    });
}

// Unlike makeMainRow this has the node copy its text, because scratchText is the caller's buffer
// and is reused for the next row.
Node* makeArchiveRow(const GuiContext& gui, RepoEntry& entry, LONG depth, std::string& scratchText) {
    formatArchiveText(entry, scratchText);
    std::string hint;
    formatArchiveHint(entry, treeIsCompared(gui), hint);
    const LONG pen = entryPen(gui, entry);
    // Without its pen the row keeps the list's normal text colour instead of an undefined one.
    return AllocListBrowserNode(1, {
        {LBNA_Generation, depth},
        {LBNA_Flags, archiveRowFlags(pen)},
        {LBNA_UserData, &entry},
        {LBNA_Column, 0},
        {LBNCA_CopyText, true},
        {LBNCA_Text, scratchText.c_str()},
        {LBNCA_FGPen, pen},
        {LBNCA_Glyph, entryGlyph(gui, entry)},
        {LBNCA_HintInfo, hint.c_str()},
    });
}

void freeRows(List& rows) {
    while (Node* row = RemHead(&rows)) FreeListBrowserNode(row);
}

void rebuildEntryList(GuiContext& gui, RepoDir& root) {
    // Has to come first: it reads the old rows, their entries and which list the gadget shows.
    keepListShape(gui);
    uintptr_t selected = 0;
    GetAttr(CHOOSER_Selected, gui.viewChooser, &selected);
    gui.viewFilter = static_cast<ULONG>(selected);

    if (gui.viewFilter == VIEW_SEARCH_RESULTS) {
        // A command may have changed the statuses of the results shown.
        recolourRows(gui, *gui.searchList);
        // Attaching the results takes mainList off the gadget, so its rows can be freed next.
        attachRows(gui, gui.searchList.get());
        // The main list is not shown here and the tree may have changed under it; the next
        // pick of another view rebuilds it anyway.
        freeMainRows(gui);
        fitControlsToSelection(gui);
        return;
    }

    attachRows(gui, nullptr);
    freeMainRows(gui);
    // fillLevel only adds to the counts, so they start from zero for each rebuild.
    gui.counts = ArchiveCounts{};
    // Marks rows made during a comparison, so that keepListShape does not take their shape for the
    // kept one.
    gui.rowsOfScan = gui.owner && gui.owner->comparing;
    fillEntryRows(gui, root, 1);
    showCountsLine(gui);
    attachRows(gui, gui.mainList.get());
    // Needs the new rows attached, since it selects a node through the gadget.
    restoreSelection(gui);
    fitControlsToSelection(gui);
}

// Only appends: rebuildEntryList frees the old rows and resets the counts beforehand.
bool fillEntryRows(GuiContext& gui, RepoDir& level, LONG depth) {
    forgetRowIndex(gui);
    Fill fill;
    fill.compared = treeIsCompared(gui);
    fill.keepsBranches = !gui.listShape.openPaths.empty();
    // Starting below the root, the path begins with the level's own directory, so that it matches
    // the full paths kept in openPaths.
    if (fill.keepsBranches && level.owner) fill.path = entryPath(*level.owner);
    return fillLevel(gui, level, depth, fill);
}

RepoEntry* selectedEntry(GuiContext& gui) {
    uintptr_t row = 0;
    GetAttr(LISTBROWSER_SelectedNode, gui.listGadget, &row);
    if (!row) return nullptr;
    return rowEntry(reinterpret_cast<Node*>(row));
}

void forgetRowIndex(GuiContext& gui) {
    gui.rowIndex.rowsOfEntry.clear();
    gui.rowIndex.built = false;
}

// The first call after a change of rows walks both lists once; later calls are only lookups. An
// entry can have a row in each list, hence the multimap, and one without rows gives an empty
// range. Entries are matched by address, so entry must be the tree's own record.
void refreshEntryRows(GuiContext& gui, const RepoEntry& entry) {
    if (entry.kind == EntryKind::Directory) return;
    RowIndex& index = gui.rowIndex;
    if (!index.built) {
        for (List* rows : {gui.mainList.get(), gui.searchList.get()})
            for (Node* row = rows->lh_Head; row->ln_Succ; row = row->ln_Succ)
                index.rowsOfEntry.emplace(rowEntry(row), row);
        index.built = true;
    }
    std::string scratchText;
    const auto [first, last] = index.rowsOfEntry.equal_range(&entry);
    for (auto at = first; at != last; ++at) redrawArchiveRow(gui, at->second, entry, scratchText);
}

void clearEntryRows(GuiContext& gui) {
    keepListShape(gui);
    attachRows(gui, nullptr);
    freeMainRows(gui);
    // Reset only after keepListShape, which still needs the old value to know whether these rows'
    // shape counts.
    gui.rowsOfScan = false;
    forgetRowIndex(gui);
    freeRows(*gui.searchList);
    fitControlsToSelection(gui);
}
