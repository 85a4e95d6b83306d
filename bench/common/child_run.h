// A benchmark's peer or the program itself run as a child process, timed, with its peak memory.
#pragma once

#include <string>
#include <vector>

struct ChildRun {
    double seconds = 0;
    long peakKilobytes = 0;  // the child's maxrss
    int status = -1;         // its exit status; -1 when it could not start or did not exit
};

// Runs arguments (the first looked up on PATH unless it holds a '/') and waits for it; with
// quiet, its standard output goes to /dev/null.
ChildRun runChild(const std::vector<std::string>& arguments, bool quiet = false);
