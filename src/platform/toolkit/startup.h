// The platform's start-up: what runs before the program's entry point and after it returns.
#pragma once

// Opens the window toolkit (the application object, the PROGDIR: assign from argv[0]), runs
// entry and closes the toolkit again; entry's result is the process's exit code.
int runWithPlatform(int argc, char** argv, int (*entry)());

// Opens and closes the toolkit by hand, for tests that drive the program in-process.
// openToolkit returns false when no display platform can be had.
bool openToolkit(int argc, char** argv);
void closeToolkit();
