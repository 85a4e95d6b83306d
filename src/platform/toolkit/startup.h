// The platform's start-up: what runs before the program's entry point and after it returns.
#pragma once

#include <optional>
#include <string>

// Opens the window toolkit (the application object, the PROGDIR: assign from argv[0]), runs
// entry and closes the toolkit again; entry's result is the process's exit code. Without a
// display that answers it says so on stderr and returns 1.
int runWithPlatform(int argc, char** argv, int (*entry)());

// Opens and closes the toolkit by hand, for tests that drive the program in-process.
// openToolkit returns false when no display platform can be had, with the words of
// displayProblem in problem when it is given.
bool openToolkit(int argc, char** argv, std::string* problem = nullptr);
void closeToolkit();
// Why no window can be opened ("Cannot open the display :9; use --sync without a display\n"),
// asked before the toolkit is opened; none when a display answers or a test platform is set.
std::optional<std::string> displayProblem();
