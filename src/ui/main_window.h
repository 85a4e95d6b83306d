// Building and releasing the main and search windows held by the GuiContext.
#pragma once

#include "ui/gui_context.h"

// Fills a freshly allocated record; afterwards ok says whether everything up to the pens was made.
void createGui(GuiContext& gui);
// Releases whatever the record holds; safe on a record whose creation stopped at any step.
void destroyGui(GuiContext& gui);
