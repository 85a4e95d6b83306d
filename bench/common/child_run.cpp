// runChild: posix_spawnp and wait4, so that the child's own time and memory are what is measured.
#include "child_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>

// Spawns one command, blocks until it ends, and returns wall time, peak memory and exit status
// together in a ChildRun.
extern char** environ;

ChildRun runChild(const std::vector<std::string>& arguments, bool quiet) {
    std::vector<char*> argv;
    // The pointers borrow the strings' own buffers, so arguments must stay unchanged until the
    // spawn returns.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ChildRun run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Started before the spawn, so the time includes process creation.
    const auto start = std::chrono::steady_clock::now();
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    rusage usage{};
    int status = 0;
    ::wait4(child, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKilobytes = usage.ru_maxrss;
    // Exit code 3 gives 3; death by a signal gives -1, with time and memory still filled in.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
