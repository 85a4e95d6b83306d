// The mirror refresh: scan the mirror, download the index, merge it and rebuild the list.
#pragma once

#include "platform/dos/dos.h"

struct AppContext;

// 1 when the whole sequence completed, 0 when it stopped early.
LONG refreshMirror(AppContext& app);
