// The main window's menu strip: Project (Refresh, Preferences, Quit), Commands (the buttons'
// commands, Download New and Changed, Search, Stop) and Help (Contents, About), switched with the controls.
#pragma once

#include "platform/toolkit/toolkit.h"

struct GuiContext;

// The strip as the window is built with it: every command disabled, as the buttons are.
const NewMenu* mainMenuStrip();
// The three states of the controls, for the menu: initial (commands and Stop off), busy (only
// Stop on among the commands), idle (the commands on, Stop off). Quit stays on.
void setMenuCommands(GuiContext& gui, bool commandsOn, bool stopOn);
// Open, Download and Readme, which act on the selected archive.
void setMenuSelectionCommands(GuiContext& gui, bool on);
