// The memory of one tree: its names and descriptions in chunks of text, its entry records in
// chunks of slots, all released at once with the tree.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

struct RepoEntry;

// Owned by the root level. A million archives would otherwise cost two or three heap blocks an
// entry, and as many calls to free when the tree goes.
class TreeStore {
public:
    TreeStore();
    ~TreeStore();
    TreeStore(const TreeStore&) = delete;
    TreeStore& operator=(const TreeStore&) = delete;

    // A copy of text that lives as long as the store, followed by a NUL (so the data of a name is
    // also a C string).
    std::string_view keep(std::string_view text);
    // An empty entry record; the store keeps its memory.
    RepoEntry* newEntry();
    // Takes back the record of an entry that left the tree (its destructor has run).
    void recycle(RepoEntry* entry);

private:
    struct Slot;
    std::vector<std::unique_ptr<char[]>> textChunks_;
    char* textAt_ = nullptr;
    std::size_t textLeft_ = 0;
    std::vector<std::unique_ptr<Slot[]>> entryChunks_;
    Slot* entryAt_ = nullptr;
    std::size_t entriesLeft_ = 0;
    std::vector<RepoEntry*> recycled_;
};
