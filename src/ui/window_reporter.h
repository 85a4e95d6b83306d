// The main window as the Reporter of the refresh and the commands: status line, gauge, Stop, list.
#pragma once

#include <memory>

#include "app/reporter.h"

struct GuiContext;

// Reports into gui's main window; the tree it shows again is that of gui's owner.
std::unique_ptr<Reporter> makeWindowReporter(GuiContext& gui);
