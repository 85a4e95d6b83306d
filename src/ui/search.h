// The search: archives whose name or description contains the search text, as a second list.
#pragma once

#include "platform/dos/dos.h"

struct GuiContext;
struct RepoDir;

void runSearch(GuiContext& gui, RepoDir& root);
// True when no row was added for this level and below.
bool fillSearchRows(GuiContext& gui, RepoDir& level, LONG depth, CONST_STRPTR parsedPattern);
