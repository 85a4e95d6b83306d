// The run-time side of the windows: input polling, status line, gauge, control states,
// busy pointer, the search window, the mouse wheel and the progress display of transfers.
#pragma once

#include "platform/toolkit/toolkit.h"
#include "ui/gui_context.h"

// 1 no input left, 2 close gadget, 4 to 12 a release of that CommandId, 0 anything else.
LONG pollMainWindow(GuiContext& gui);
// 1 closed or no input left, 2 close gadget, 13 run the search (button or Return), 0 anything else.
LONG pollSearchWindow(GuiContext& gui);

// The status line keeps its own copy of text.
void setStatusText(GuiContext& gui, CONST_STRPTR text);
void setGaugeMax(GuiContext& gui, LONG value);
void setGaugeLevel(GuiContext& gui, LONG value);

// Busy: only "Stop" usable and the search window closed; idle: the reverse, search window closed.
void setControlsBusy(GuiContext& gui);
void setControlsIdle(GuiContext& gui);

void busyPointerOn(GuiContext& gui);
void busyPointerOff(GuiContext& gui);

void openSearchWindow(GuiContext& gui);
void closeSearchWindow(GuiContext& gui);

// The progress of a transfer: moves the gauge to done of total, drains the main window's input
// and returns true when the person asked to stop ("Stop", or closing the window, which also
// sets closeRequested).
bool showProgress(GuiContext& gui, QUAD done, QUAD total);

// The main window's hook for mouse-wheel messages: every notch scrolls the list two lines.
ULONG wheelHook(Hook* hook, Object* windowObject, void* message);
