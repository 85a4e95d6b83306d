// The console window: what the program writes to the console, shown in a read-only window of the
// toolkit when stdout is not a terminal, as a program started from the desktop expects.
#pragma once

#include <string>

class QWidget;

// Installs the window as the console's sink; closeConsoleWindow removes it and frees the window.
void openConsoleWindow();
void closeConsoleWindow();

// For the test seams: the window (null before the first text), whether it is shown, its text.
QWidget* consoleWindowWidget();
bool consoleWindowShown();
std::string consoleWindowText();
