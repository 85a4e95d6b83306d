// Another process that takes a directory's exclusive lock and keeps it while this record lives.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

class LockHolder {
public:
    // Starts the holder on path and waits for its answer: "held", or "refused" and the IoErr.
    explicit LockHolder(const std::string& path) {
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0) return;
        if (::pipe2(fromChild, O_CLOEXEC) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        std::string program = RAVELPORT_LOCK_HOLDER;
        std::string argument = path;
        char* argv[] = {program.data(), argument.data(), nullptr};
        if (posix_spawn(&child_, program.c_str(), &actions, nullptr, argv, environ) != 0) child_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        input_ = toChild[1];
        // The answer is the child's first line: the lock is held from then on.
        for (char c; ::read(fromChild[0], &c, 1) == 1 && c != '\n';) answer_ += c;
        ::close(fromChild[0]);
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    const std::string& answer() const { return answer_; }
    bool holds() const { return answer_ == "held"; }

    // Ends the holder at once, as a crash would, without its UnLock.
    void kill() {
        if (child_ > 0) ::kill(child_, SIGKILL);
        release();
    }

    // Ends the holder, which gives the lock up; true when it ended normally.
    bool release() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
        if (child_ <= 0) return false;
        int status = 0;
        const bool ended = ::waitpid(child_, &status, 0) == child_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        child_ = -1;
        return ended;
    }

private:
    pid_t child_ = -1;
    int input_ = -1;
    std::string answer_;
};
