// The entry list view: the tree as coloured, collapsible rows filtered by the view chooser.
#pragma once

#include <string>

#include "repository/repo_tree.h"
#include "ui/gui_context.h"

// Rebuilds the rows for the view selected in the chooser and shows the status counts.
void rebuildEntryList(GuiContext& gui, RepoDir& root);
// Appends the rows of level (at generation depth) to mainList; true when it added none.
bool fillEntryRows(GuiContext& gui, RepoDir& level, LONG depth);
// The entry of the selected row of whichever list is attached; null when no row is selected.
RepoEntry* selectedEntry(GuiContext& gui);
// Redraws the selected row in the pen of its entry's current status.
void refreshSelectedRow(GuiContext& gui);
// Detaches the list gadget's items and frees every row of mainList and searchList, so that no
// row outlives the entries it refers to.
void clearEntryRows(GuiContext& gui);

// ---- Rows, shared with the search results -------------------------------------------------------

// A file whose name ends in ".readme" (case-sensitive); it never gets a row.
bool isReadmeEntry(const RepoEntry& entry);
// The pen of an archive row of that status; -1 when the pen could not be had.
LONG statusPen(const GuiContext& gui, EntryStatus status);
// "%s (%d):  %s" with name, size and description, or "%s (%d)" without a description.
void formatArchiveText(const RepoEntry& entry, std::string& text);
// A row for a directory or an archive at that generation; null when the toolkit gives no node.
Node* makeDirectoryRow(RepoEntry& entry, LONG depth);
Node* makeArchiveRow(const GuiContext& gui, RepoEntry& entry, LONG depth, std::string& scratchText);
// Removes and frees every row of a detached list.
void freeRows(List& rows);
