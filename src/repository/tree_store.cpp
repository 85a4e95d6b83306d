// The memory of one tree: names, descriptions and entry records in chunks released together.
#include "repository/tree_store.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "repository/repo_tree.h"

namespace {

// Chunks start small, for the many small trees, and grow to a size at which a million entries
// take a few hundred of them.
constexpr std::size_t kFirstTextChunk = 4096;
constexpr std::size_t kLargestTextChunk = std::size_t{1} << 20;
constexpr std::size_t kFirstEntryChunk = 32;
constexpr std::size_t kLargestEntryChunk = 8192;

}  // namespace

struct TreeStore::Slot {
    alignas(RepoEntry) unsigned char bytes[sizeof(RepoEntry)];
};

TreeStore::TreeStore() = default;

// The records need no destructor of their own: the tree has released every sub-level first.
TreeStore::~TreeStore() = default;

std::string_view TreeStore::keep(std::string_view text) {
    const std::size_t needed = text.size() + 1;
    if (needed > textLeft_) {
        const std::size_t grown = std::min(kLargestTextChunk, kFirstTextChunk << std::min<std::size_t>(textChunks_.size(), 8));
        const std::size_t size = std::max(needed, grown);
        textChunks_.emplace_back(new char[size]);
        textAt_ = textChunks_.back().get();
        textLeft_ = size;
    }
    char* copy = textAt_;
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    textAt_ += needed;
    textLeft_ -= needed;
    return {copy, text.size()};
}

RepoEntry* TreeStore::newEntry() {
    if (!recycled_.empty()) {
        RepoEntry* slot = recycled_.back();
        recycled_.pop_back();
        ASAN_UNPOISON_MEMORY_REGION(slot, sizeof(RepoEntry));
        return new (slot) RepoEntry;
    }
    if (entriesLeft_ == 0) {
        const std::size_t count = std::min(kLargestEntryChunk, kFirstEntryChunk << std::min<std::size_t>(entryChunks_.size(), 8));
        entryChunks_.emplace_back(new Slot[count]);
        entryAt_ = entryChunks_.back().get();
        entriesLeft_ = count;
    }
    --entriesLeft_;
    return new (entryAt_++) RepoEntry;
}

void TreeStore::recycle(RepoEntry* entry) {
    recycled_.push_back(entry);
    // A list row left pointing at a removed entry is caught as a use after free.
    ASAN_POISON_MEMORY_REGION(entry, sizeof(RepoEntry));
}
