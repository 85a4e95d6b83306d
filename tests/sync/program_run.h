// The program run as a child process without any display, its output kept for the test to read.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

struct ProgramResult {
    int exitStatus = -1;  // -1 when a signal ended the program
    int endSignal = 0;    // the signal that ended it, 0 when it exited
    std::string out;      // its stdout
    std::string err;      // its stderr: a file, or a terminal when asked for
};

class RunningProgram {
public:
    // Starts argv in workDirectory, with HOME, XDG_CONFIG_HOME and XDG_DATA_HOME (the trash's) below
    // it and no display in its environment; stdout goes to a file, stderr to a file or, with
    // errorToTerminal, to a terminal (of terminalColumns characters a line when not 0).
    RunningProgram(const std::vector<std::string>& argv, const std::string& workDirectory, bool errorToTerminal = false,
                   unsigned short terminalColumns = 0);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    void sendSignal(int signal) const;
    // Waits for the program to end.
    ProgramResult finish();

private:
    pid_t child = -1;
    std::string outFile;
    std::string errFile;
    bool toTerminal = false;
    int terminal = -1;  // the terminal's controlling side, read until the program has ended
    std::thread terminalReader;
    std::string terminalText;
};

// Runs argv to its end as RunningProgram does.
ProgramResult runProgramToEnd(const std::vector<std::string>& argv, const std::string& workDirectory);
