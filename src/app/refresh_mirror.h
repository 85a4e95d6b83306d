// The mirror refresh: scan the mirror, download the index, merge it and rebuild the list.
#pragma once

#include "platform/dos/dos.h"

struct AppContext;

// 1 when the whole sequence completed with an index fetched now (or confirmed current by the
// server), 0 when it stopped early or compared with the index an earlier refresh saved. The
// fetched index is put in place of the saved one unless saveFetchedIndex is false (a dry run).
LONG refreshMirror(AppContext& app, bool saveFetchedIndex = true);
