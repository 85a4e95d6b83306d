// A temporary directory tree for the DOS tests, removed again with everything below it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
