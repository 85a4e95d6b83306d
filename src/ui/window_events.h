// The run-time side of the windows: input polling, status line, gauge, control states,
// busy pointer, the search window, the mouse wheel and the progress display of transfers.
#pragma once

#include "platform/toolkit/toolkit.h"
#include "ui/gui_context.h"

// 1 no input left, 2 close gadget, 4 to 12 a release of that CommandId (a double-click or Return
// on a row is CMD_OPEN), a menu item's command (4 to 18 but the chooser's, and CMD_HELP), CMD_ESCAPE for the
// Escape key, 0 anything else.
LONG pollMainWindow(GuiContext& gui);
// 1 closed or no input left, 2 close gadget or Escape, 13 run the search (button or Return), 0
// anything else.
LONG pollSearchWindow(GuiContext& gui);

// The status line keeps its own copy of text.
void setStatusText(GuiContext& gui, CONST_STRPTR text);
void setGaugeMax(GuiContext& gui, LONG value);
void setGaugeLevel(GuiContext& gui, LONG value);
// The gauge at its maximum: what it shows after an action that completed.
void fillGauge(GuiContext& gui);

// Busy: only "Stop" usable (button and menu) and the search window closed; idle: the reverse,
// search window closed, and the list takes the keys.
void setControlsBusy(GuiContext& gui);
void setControlsIdle(GuiContext& gui);

// Open, Download and Readme (buttons and menu items) usable exactly while the controls are idle
// and the selected row is an archive; called whenever the selection or the attached list changes.
void fitControlsToSelection(GuiContext& gui);

// The busy pointer over the main window, which takes no input while it is on.
void busyPointerOn(GuiContext& gui);
void busyPointerOff(GuiContext& gui);

void openSearchWindow(GuiContext& gui);
void closeSearchWindow(GuiContext& gui);

// The progress of a transfer: moves the gauge to done of total, drains the main window's input
// and returns true when the person asked to stop ("Stop", Escape, or closing the window or Quit,
// which also set closeRequested).
bool showProgress(GuiContext& gui, QUAD done, QUAD total);
// The same for long work that moves no bytes (the scan, the merge of the index): the window paints
// and takes its input, the gauge stays; true when the person asked to stop.
bool takeStopRequests(GuiContext& gui);

// The main window's hook for mouse-wheel messages: every notch scrolls the list two lines.
ULONG wheelHook(Hook* hook, Object* windowObject, void* message);
