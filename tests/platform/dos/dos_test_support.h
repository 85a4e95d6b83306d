// A temporary directory tree for the DOS tests, removed again with everything below it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

class TempTree {
public:
    TempTree() {
        std::string templ = (std::filesystem::temp_directory_path() / "ravel-dos-XXXXXX").string();
        root_ = mkdtemp(templ.data()) ? templ : std::string();
    }
    ~TempTree() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }

    void writeFile(const std::string& relative, const std::string& content) const {
        std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
        std::ofstream(path(relative), std::ios::binary) << content;
    }
    void makeDir(const std::string& relative) const { std::filesystem::create_directories(path(relative)); }
    void makeLink(const std::string& relative, const std::string& target) const {
        std::filesystem::create_symlink(target, path(relative));
    }
    std::string readFile(const std::string& relative) const {
        std::ifstream in(path(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string root_;
};

// Runs body in a child process as the unprivileged user "nobody" when this process is the
// super-user (who may write anywhere, whatever a file's mode says), as itself otherwise; the
// child's result (0 to 254), or -1 when the child could not be started or could not drop its rights.
inline int runUnprivileged(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        constexpr uid_t nobody = 65534;
        if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(255);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
    return WEXITSTATUS(status);
}
