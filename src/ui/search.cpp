// The search: archives whose name or description contains the search text, as a second list.
#include "ui/search.h"

#include <string>
#include <string_view>
#include <vector>

#include "app/outcome.h"
#include "repository/repo_tree.h"
#include "ui/entry_list.h"
#include "ui/gui_context.h"
#include "ui/window_events.h"

namespace {

// Only the ASCII letters fold: other bytes, UTF-8 sequences among them, compare as they are.
std::string foldAsciiCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Folds the text alone: parsedPattern must already be folded, as runSearch does before compiling
// it, since an upper-case letter left in it would match no folded text.
bool matchesFolded(CONST_STRPTR parsedPattern, std::string_view text) {
    return MatchPattern(parsedPattern, foldAsciiCase(std::string(text)).c_str());
}

}  // namespace

// Walks the tree depth first, appending to gui.searchList. The result tells the caller one level
// up whether to keep this directory's row, so a branch without a match leaves no trace.
bool fillSearchRows(GuiContext& gui, RepoDir& level, LONG depth, CONST_STRPTR parsedPattern) {
    forgetRowIndex(gui);
    List* rows = gui.searchList.get();
    std::string scratchText;
    bool empty = true;
    for (RepoEntry* entry = level.first; entry; entry = entry->next) {
        if (entry->kind == EntryKind::Directory) {
            Node* row = makeDirectoryRow(*entry, depth);
            // Without a row the level ends early; rows already added stay, and the result still
            // says whether there are any.
            if (!row)
                return empty;
            // The row goes in before its children so that it stands above them; it is taken out
            // again when nothing below matched.
            AddTail(rows, row);
            if (!entry->subDir || fillSearchRows(gui, *entry->subDir, depth + 1, parsedPattern)) {
                Remove(row);
                FreeListBrowserNode(row);
            } else {
                empty = false;
            }
            continue;
        }
        if (isReadmeEntry(*entry))
            continue;
        const bool matches = matchesFolded(parsedPattern, entry->name) ||
                             (entry->description && matchesFolded(parsedPattern, *entry->description));
        if (!matches)
            continue;
        empty = false;
        Node* row = makeArchiveRow(gui, *entry, depth, scratchText);
        if (!row)
            return empty;
        AddTail(rows, row);
    }
    return empty;
}

// The list is detached from the gadget before its rows are freed, then filled and attached again;
// freeing attached rows would leave the gadget pointing at released nodes.
void runSearch(GuiContext& gui, RepoDir& root) {
    uintptr_t selected = VIEW_ALL;
    GetAttr(CHOOSER_Selected, gui.viewChooser, &selected);
    gui.viewFilter = static_cast<ULONG>(selected);
    if (gui.viewFilter == VIEW_SEARCH_RESULTS)
        SetGadgetAttrs(gui.listGadget, gui.mainWindow, nullptr, {{LISTBROWSER_Labels, nullptr}});
    forgetRowIndex(gui);
    freeRows(*gui.searchList);

    uintptr_t textValue = 0;
    GetAttr(STRINGA_TextVal, gui.searchTextGadget, &textValue);
    const auto* searchText = reinterpret_cast<CONST_STRPTR>(textValue);
    // In the platform's patterns "#?" stands for any run of characters, so "Bar" becomes "#?bar#?"
    // and finds "foobar.lha". An empty text gives "#?#?", which matches everything.
    const std::string pattern = foldAsciiCase("#?" + std::string(searchText ? searchText : "") + "#?");

    // A pattern the platform cannot compile (malformed or too long) matches nothing.
    std::vector<char> parsed(2 * pattern.size() + 2);
    // If compiling fails, the walk is skipped and the emptied list is what gets attached.
    const bool found = ParsePattern(pattern.c_str(), parsed.data(), static_cast<LONG>(parsed.size())) >= 0 &&
                       !fillSearchRows(gui, root, 1, parsed.data());
    // The line says the search found nothing, and shows the counts again once one finds something.
    if (found) {
        showCountsLine(gui);
    } else {
        Outcome nothing;
        nothing.kind = OutcomeKind::NoMatches;
        setStatusText(gui, outcomeText(nothing).c_str());
    }

    ShowAllListBrowserChildren(gui.searchList.get());
    SetGadgetAttrs(gui.viewChooser, gui.mainWindow, nullptr, {{CHOOSER_Selected, VIEW_SEARCH_RESULTS}});
    gui.viewFilter = VIEW_SEARCH_RESULTS;
    SetGadgetAttrs(gui.listGadget, gui.mainWindow, nullptr, {{LISTBROWSER_Labels, gui.searchList.get()}});
    fitControlsToSelection(gui);
}
