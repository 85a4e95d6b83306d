// The name of the readme file that lies beside an archive.
#include "repository/repo_tree.h"

void assignReadmeName(std::string_view name, std::string& readme) {
    readme.reserve(name.size() + 8);
    readme.assign(name);
    if (const auto dot = readme.rfind('.'); dot != std::string::npos)
        readme[dot] = '_';
    else
        readme += '_';
    readme += ".readme";
}

std::string readmeName(std::string_view name) {
    std::string readme;
    assignReadmeName(name, readme);
    return readme;
}
