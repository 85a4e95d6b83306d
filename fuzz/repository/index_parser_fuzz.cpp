// Fuzz target: any bytes merged as an index into a small scanned tree leave a sound tree.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string_view>

#include "repository/repo_tree.h"
#include "tree_text.h"

namespace {

bool isSafeName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/:\0", 3)) == std::string_view::npos;
}

void checkNames(const RepoDir& level) {
    for (const RepoEntry* entry = level.first; entry; entry = entry->next) {
        if (!isSafeName(entry->name)) {
            std::fprintf(stderr, "unsafe entry name '%s'\n", entry->name.c_str());
            std::abort();
        }
        if (entry->subDir) checkNames(*entry->subDir);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RepoDir root;
    for (const auto& [path, bytes] : {std::pair{"game/puzzle/Foo.lha", 1000}, {"game/puzzle/Foo_lha.readme", 200},
                                      {"game/puzzle/Bar.lha", 700}, {"util/Old.lha", 300}, {"Top.lha", 0}})
        insertEntry(root, path, bytes, EntryStatus::Obsolete, EntryKind::File);
    parseIndex(reinterpret_cast<const char*>(data), size, root);
    if (const std::string fault = checkTree(root); !fault.empty()) {
        std::fprintf(stderr, "tree fault: %s\n", fault.c_str());
        std::abort();
    }
    checkNames(root);
    return 0;
}
