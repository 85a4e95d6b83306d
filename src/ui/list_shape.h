// The shape of the main list, its open branches and its selected entry, kept by path across a
// rebuild, which may follow the release of every entry the rows pointed at.
#pragma once

#include <string>
#include <unordered_set>

struct GuiContext;
struct RepoEntry;

struct ListShape {
    std::unordered_set<std::string> openPaths;  // directories whose branch was open
    std::string selectedPath;                    // the selected row's entry; empty for none
};

// Reads the shape of the main list's rows while their entries still exist; a list without rows,
// or with the rows of a tree still being compared, leaves the shape kept before.
void keepListShape(GuiContext& gui);
// True when the directory at path (its path in the mirror) was open.
bool wasOpen(const GuiContext& gui, const std::string& path);
// Selects the main list's row of the kept selected entry, when it still has one.
void restoreSelection(GuiContext& gui);
