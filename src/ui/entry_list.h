// The entry list view: the tree as coloured, collapsible rows filtered by the view chooser.
#pragma once

#include <string>

#include "app/archive_counts.h"
#include "repository/repo_tree.h"
#include "ui/gui_context.h"

// Rebuilds the rows for the view selected in the chooser and shows the counts line: the status
// counts, or why the mirror was not compared. The branches that were open stay open and the
// selected entry stays selected where they still have rows. Under "Search Results" the results
// stay and take their entries' colours.
void rebuildEntryList(GuiContext& gui, RepoDir& root);
// The counts line of the last rebuild: the status counts, or why the mirror was not compared.
void showCountsLine(GuiContext& gui);
// Appends the rows of level (at generation depth) to mainList; true when it added none.
bool fillEntryRows(GuiContext& gui, RepoDir& level, LONG depth);
// Whatever adds or frees rows calls this, so refreshEntryRows never meets a freed row.
void forgetRowIndex(GuiContext& gui);
// The entry of the selected row of whichever list is attached; null when no row is selected.
RepoEntry* selectedEntry(GuiContext& gui);
// Redraws every row of entry, in both lists, with its current status and size.
void refreshEntryRows(GuiContext& gui, const RepoEntry& entry);
// Detaches the list gadget's items and frees every row of mainList and searchList, so that no
// row outlives the entries it refers to; the main list's shape is kept for its next rebuild.
void clearEntryRows(GuiContext& gui);

// ---- Rows, shared with the search results -------------------------------------------------------

// True when the tree behind the window was compared with an index (the owner says so); until
// then no row has a status colour.
bool treeIsCompared(const GuiContext& gui);
// The pen of an archive row of that status; -1 when the pen could not be had.
LONG statusPen(const GuiContext& gui, EntryStatus status);
// The pen of an archive's row: its status's, or -1 while the tree is not compared.
LONG entryPen(const GuiContext& gui, const RepoEntry& entry);
// The mark of an archive row of that status, a shape of its own beside the colour.
ULONG statusGlyph(EntryStatus status);
// The mark of an archive's row: its status's, or none while the tree is not compared.
ULONG entryGlyph(const GuiContext& gui, const RepoEntry& entry);
// The hint of an archive's row: what its status means (when compared) and its size in words,
// "Equal: on disk with the index's size\n11,388 bytes (11.4 KB)".
void formatArchiveHint(const RepoEntry& entry, bool compared, std::string& hint);
// "%s (%d):  %s" with name, size and description, or "%s (%d)" without a description.
void formatArchiveText(const RepoEntry& entry, std::string& text);
// A row for a directory or an archive at that generation; null when the toolkit gives no node.
Node* makeDirectoryRow(RepoEntry& entry, LONG depth);
Node* makeArchiveRow(const GuiContext& gui, RepoEntry& entry, LONG depth, std::string& scratchText);
// Removes and frees every row of a detached list.
void freeRows(List& rows);
