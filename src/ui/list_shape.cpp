// The shape of the main list kept by path across a rebuild.
#include "ui/list_shape.h"

#include "repository/repo_tree.h"
#include "ui/gui_context.h"

namespace {

RepoEntry* rowEntry(Node* row) {
    uintptr_t entry = 0;
    GetListBrowserNodeAttrs(row, {{LBNA_UserData, &entry}});
    return reinterpret_cast<RepoEntry*>(entry);
}

ULONG rowFlags(Node* row) {
    uintptr_t flags = 0;
    GetListBrowserNodeAttrs(row, {{LBNA_Flags, &flags}});
    return static_cast<ULONG>(flags);
}

Node* selectedRow(GuiContext& gui) {
    uintptr_t row = 0;
    GetAttr(LISTBROWSER_SelectedNode, gui.listGadget, &row);
    return reinterpret_cast<Node*>(row);
}

bool showsMainList(GuiContext& gui) {
    uintptr_t attached = 0;
    GetAttr(LISTBROWSER_Labels, gui.listGadget, &attached);
    return reinterpret_cast<List*>(attached) == gui.mainList.get();
}

}  // namespace

void keepListShape(GuiContext& gui) {
    List& rows = *gui.mainList;
    // Rows shown while a refresh compares come and go under a disabled list: the shape from before stays.
    if (IsListEmpty(&rows) || gui.rowsOfScan) return;
    ListShape shape;
    // A branch the view showed no row for keeps the state it had before.
    shape.openPaths = std::move(gui.listShape.openPaths);
    for (Node* row = rows.lh_Head; row->ln_Succ; row = row->ln_Succ) {
        const ULONG flags = rowFlags(row);
        const RepoEntry* entry = rowEntry(row);
        if (!entry || !(flags & LBFLG_HASCHILDREN)) continue;
        if (flags & LBFLG_SHOWCHILDREN)
            shape.openPaths.insert(entryPath(*entry));
        else if (!shape.openPaths.empty())
            shape.openPaths.erase(entryPath(*entry));
    }
    // Under "Search Results" the selection is a result's, and a view may have had no row for the
    // entry: the main list keeps the one it had.
    shape.selectedPath = std::move(gui.listShape.selectedPath);
    if (Node* selected = showsMainList(gui) ? selectedRow(gui) : nullptr)
        if (const RepoEntry* entry = rowEntry(selected)) shape.selectedPath = entryPath(*entry);
    gui.listShape = std::move(shape);
}

bool wasOpen(const GuiContext& gui, const std::string& path) { return gui.listShape.openPaths.count(path) != 0; }

void restoreSelection(GuiContext& gui) {
    const std::string& wanted = gui.listShape.selectedPath;
    if (wanted.empty()) return;
    for (Node* row = gui.mainList->lh_Head; row->ln_Succ; row = row->ln_Succ) {
        const RepoEntry* entry = rowEntry(row);
        // The name is compared first, so the path is built for few rows.
        if (!entry || !wanted.ends_with(entry->name) || entryPath(*entry) != wanted) continue;
        SetGadgetAttrs(gui.listGadget, gui.mainWindow, nullptr, {{LISTBROWSER_SelectedNode, row}, {LISTBROWSER_MakeVisible, row}});
        return;
    }
}
