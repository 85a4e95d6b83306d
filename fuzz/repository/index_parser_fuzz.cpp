// Fuzz target: any bytes merged as an index into a small scanned tree (with case variants and an
// archive shadowed by a directory) leave a sound tree of names a file system can hold.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

#include "repository/repo_tree.h"
#include "tree_text.h"

namespace {

// A readme's name is its archive's, at most 255 bytes, with at most eight more.
constexpr std::size_t kLongestName = 255 + 8;
constexpr std::size_t kLongestPath = 4095 + 1 + kLongestName;

bool isSafeName(std::string_view name) {
    return !name.empty() && name.size() <= kLongestName && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/:\0", 3)) == std::string_view::npos;
}

void fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

void checkNames(const RepoDir& level) {
    for (const RepoEntry* entry = level.first; entry; entry = entry->next) {
        if (!isSafeName(entry->name)) fail("unsafe entry name '" + entry->name + "'");
        if (entryPath(*entry).size() > kLongestPath) fail("path too long: " + entryPath(*entry));
        if (entry->subDir) checkNames(*entry->subDir);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RepoDir root;
    for (const auto& [path, bytes] : {std::pair{"game/puzzle/Foo.lha", 1000}, {"game/puzzle/Foo_lha.readme", 200},
                                      {"game/puzzle/foo.lha", 100}, {"game/puzzle/FOO.LHA", 10},
                                      {"game/puzzle/Bar.lha", 700}, {"util/Old.lha", 300}, {"Top.lha", 0}})
        insertEntry(root, path, bytes, EntryStatus::Obsolete, EntryKind::File);
    createDir(*findEntry(root, "game")->subDir->first->subDir, "Shadow.lha", EntryStatus::Obsolete);
    std::size_t merged = 0;
    parseIndex(reinterpret_cast<const char*>(data), size, root, &merged);
    std::size_t lines = 1;
    for (std::size_t at = 0; at < size; ++at) lines += data[at] == '\n' || data[at] == '\r';
    if (merged > lines) fail("more lines merged than the text has");
    if (const std::string fault = checkTree(root); !fault.empty()) fail("tree fault: " + fault);
    checkNames(root);
    return 0;
}
