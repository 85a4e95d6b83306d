// A temporary mirror directory for the repository and preferences tests, removed with its content.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Gives a test a private directory of its own, filled and read through paths relative to it, and
// removes it with its content when the object goes out of scope. root() is empty when the
// directory could not be made.
class TempMirror {
public:
    TempMirror() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ravel-mirror-XXXXXX").string();
        // mkdtemp puts the real name over the X characters in place, so pattern is copied only
        // after it succeeded.
        if (mkdtemp(pattern.data())) root_ = pattern;
    }
    ~TempMirror() {
        std::error_code ignored;
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }
    TempMirror(const TempMirror&) = delete;
    TempMirror& operator=(const TempMirror&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }

    void writeFile(const std::string& relative, std::size_t size) const { writeText(relative, std::string(size, 'x')); }
    void writeText(const std::string& relative, const std::string& text) const {
        // An ofstream creates no directories, so "biz/arc/a.lha" needs "biz/arc" made first.
        std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
        std::ofstream(path(relative), std::ios::binary) << text;
    }
    std::string readText(const std::string& relative) const {
        std::ifstream in(path(relative), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void makeDir(const std::string& relative) const { std::filesystem::create_directories(path(relative)); }
    void makeLink(const std::string& relative, const std::string& target) const {
        std::filesystem::create_symlink(target, path(relative));
    }

private:
    std::string root_;
};
