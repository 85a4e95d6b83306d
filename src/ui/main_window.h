// Building and releasing the main and search windows held by the GuiContext.
#pragma once

#include <optional>

#include "prefs/prefs.h"
#include "ui/gui_context.h"

// Fills a freshly allocated record, the main window opening where box says (centred without
// one); afterwards ok says whether everything up to the pens was made.
void createGui(GuiContext& gui, const std::optional<WindowBox>& box = std::nullopt);
// Where the open main window stands now, and its size.
WindowBox mainWindowBox(const GuiContext& gui);
// Releases whatever the record holds; safe on a record whose creation stopped at any step.
void destroyGui(GuiContext& gui);
