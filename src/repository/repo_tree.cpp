// The repository tree: ordered levels, insertion by path, folded lookup, removal and paths.
#include "repository/repo_tree.h"

#include <vector>

#include "repository/level_index.h"
#include "repository/tree_store.h"

namespace {

// The store hangs on the root and is made at the first call that needs it. Every level reaches the
// same one through root, and after releaseTree has dropped it the next insert makes a new one.
TreeStore& storeOf(RepoDir& level) {
    RepoDir& root = *level.root;
    if (!root.store) root.store = std::make_unique<TreeStore>();
    return *root.store;
}

// Releases a chain of entries and every level below them, one by one, without recursing, so
// that a sub-tree of any depth is released in constant stack; their records go back to store.
void releaseChain(RepoEntry* chain, TreeStore& store) {
    std::vector<RepoEntry*> pending{chain};
    while (!pending.empty()) {
        RepoEntry* entry = pending.back();
        pending.pop_back();
        while (entry) {
            RepoEntry* following = entry->next;
            if (entry->subDir) {
                pending.push_back(entry->subDir->first);
                // Detached before the entry dies: ~RepoEntry destroys subDir, whose destructor
                // runs clearDir, and with first still set that would release the entries here,
                // recursing, while pending still points at them.
                entry->subDir->first = nullptr;
            }
            entry->~RepoEntry();
            store.recycle(entry);
            entry = following;
        }
    }
}

// Releases the whole tree of root at once: only the levels are visited (directories come first
// in every list), and the records and strings go with the store.
void releaseTree(RepoDir& root) {
    std::vector<RepoEntry*> directories;
    for (RepoEntry* entry = root.first; entry && entry->kind == EntryKind::Directory; entry = entry->next)
        directories.push_back(entry);
    // Counts by position because the loop appends to the vector it walks. With directories a and b
    // at the root and c inside a, the order becomes a, b, c. Files need no visit, since they own
    // no sub-level.
    for (std::size_t at = 0; at < directories.size(); ++at) {
        RepoDir& level = *directories[at]->subDir;
        for (RepoEntry* entry = level.first; entry && entry->kind == EntryKind::Directory; entry = entry->next)
            directories.push_back(entry);
        level.first = nullptr;
    }
    // The records lie in the store, not in their level, so a child's record is still usable after
    // its parent's level is gone. Each reset runs clearDir, which may reach the store through
    // root, so the store must go last.
    for (RepoEntry* directory : directories) directory->subDir.reset();
    root.first = nullptr;
    root.index.reset();
    root.store.reset();
}

// Needs entry.dir to be set. Taking over root makes the new level share the tree's store; with its
// default root, itself, clearDir would treat it as a separate tree.
void attachLevel(RepoEntry& entry) {
    RepoDir& level = *entry.dir;
    auto subDir = std::make_unique<RepoDir>();
    subDir->parent = &level;
    subDir->root = level.root;
    subDir->owner = &entry;
    entry.subDir = std::move(subDir);
}

// The entry comes back in no list and not yet in the index; the callers see to both. Its name is
// copied into the store first, since the index is keyed by it.
RepoEntry* newEntryOf(RepoDir& level, std::string_view name, QUAD size, EntryStatus status, EntryKind kind,
                      bool madeByIndex) {
    TreeStore& store = storeOf(level);
    RepoEntry* entry = store.newEntry();
    entry->kind = kind;
    entry->madeByIndex = madeByIndex;
    entry->name = store.keep(name);
    entry->size = size;
    entry->status = status;
    entry->dir = &level;
    if (!level.index) level.index = std::make_unique<LevelIndex>();
    return entry;
}

RepoEntry* insertIntoLevel(RepoDir& level, std::string_view name, QUAD size, EntryStatus status, EntryKind kind,
                           bool madeByIndex) {
    RepoEntry* entry = newEntryOf(level, name, size, status, kind, madeByIndex);
    // Name and kind decide the place, so both are set by now. Between files a and c, a new b gets
    // prev a and next c; a null prev makes it the head.
    const ListPlace place = indexInsert(*level.index, entry);
    entry->prev = place.prev;
    entry->next = place.next;
    if (place.prev)
        place.prev->next = entry;
    else
        level.first = entry;
    if (place.next) place.next->prev = entry;
    if (kind == EntryKind::Directory) attachLevel(*entry);
    return entry;
}

}  // namespace

// Defined here, where LevelIndex and TreeStore can be complete types, which the unique_ptr members
// need to delete them.
RepoDir::RepoDir() = default;

RepoDir::~RepoDir() { clearDir(*this); }

void initDir(RepoDir& level) {
    // Comes before root changes, because clearDir reads root to tell a whole tree from a sub-level
    // that borrows another level's store.
    clearDir(level);
    level.parent = nullptr;
    level.root = &level;
    level.owner = nullptr;
}

RepoEntry* insertNamedEntry(RepoDir& level, std::string_view name, QUAD size, EntryStatus status, EntryKind kind) {
    return insertIntoLevel(level, name, size, status, kind, false);
}

RepoEntry* insertIndexEntry(RepoDir& level, std::string_view name, QUAD size, EntryKind kind) {
    return insertIntoLevel(level, name, size, EntryStatus::New, kind, true);
}

RepoEntry* insertUnplacedIndexFile(RepoDir& level, std::string_view name, QUAD size) {
    RepoEntry* entry = newEntryOf(level, name, size, EntryStatus::New, EntryKind::File, true);
    indexInsertUnplaced(*level.index, entry);
    return entry;
}

void placeUnplacedEntries(RepoDir& level) {
    if (level.index) level.first = placeUnplaced(*level.index, level.first);
}

RepoEntry* insertEntry(RepoDir& level, std::string_view path, QUAD size, EntryStatus status, EntryKind kind) {
    RepoDir* current = &level;
    // "disk:util/arc/x.lha" becomes "util/arc/x.lha" and starts at the root; the loop then finds
    // or creates util and arc, and x.lha is inserted in arc.
    if (const auto colon = path.rfind(':'); colon != std::string_view::npos) {
        path.remove_prefix(colon + 1);
        current = level.root;
    }
    for (auto slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/')) {
        const std::string_view component = path.substr(0, slash);
        RepoEntry* found = findEntryOfKind(*current, component, EntryKind::Directory);
        current = found ? found->subDir.get() : createDir(*current, component, status);
        path.remove_prefix(slash + 1);
    }
    // The last component is not looked up, so a name already there gets a second entry.
    return insertNamedEntry(*current, path, size, status, kind);
}

RepoDir* createDir(RepoDir& level, std::string_view name, EntryStatus status) {
    return insertNamedEntry(level, name, 0, status, EntryKind::Directory)->subDir.get();
}

RepoEntry* findEntry(const RepoDir& level, std::string_view name) {
    // No index means that nothing was inserted since the level was made or cleared.
    return level.index ? indexFind(*level.index, name, std::nullopt) : nullptr;
}

RepoEntry* findEntryOfKind(const RepoDir& level, std::string_view name, EntryKind kind) {
    return level.index ? indexFind(*level.index, name, kind) : nullptr;
}

void removeEntry(RepoEntry* entry) {
    if (!entry) return;
    RepoDir& level = *entry->dir;
    // An entry still waiting for its place takes it first, so that it leaves the list as any other.
    placeUnplacedEntries(level);
    if (level.index) indexRemove(*level.index, entry);
    if (entry->prev)
        entry->prev->next = entry->next;
    else
        level.first = entry->next;
    if (entry->next) entry->next->prev = entry->prev;
    // releaseChain follows next, so without this the later siblings would be released too.
    entry->next = nullptr;
    releaseChain(entry, storeOf(level));
}

void clearDir(RepoDir& level) {
    // A root drops its records and strings together. A sub-level only hands its records back for
    // reuse; its strings stay in the shared store until the whole tree is released.
    if (&level == level.root) {
        releaseTree(level);
        return;
    }
    // Waiting files are not in the list yet, so they must join it before the index goes, or their
    // records would miss the release.
    placeUnplacedEntries(level);
    RepoEntry* chain = level.first;
    level.first = nullptr;
    level.index.reset();
    if (chain) releaseChain(chain, storeOf(level));
}

std::string entryPath(const RepoEntry& entry) {
    std::vector<const RepoEntry*> chain;
    std::size_t length = 0;
    // Climbs through each level's owner until the root, which has none, then joins the names in
    // reverse.
    for (const RepoEntry* at = &entry; at; at = at->dir ? at->dir->owner : nullptr) {
        chain.push_back(at);
        length += at->name.size() + 1;
    }
    std::string path;
    path.reserve(length);
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
        if (at != chain.rbegin()) path += '/';
        path += (*at)->name;
    }
    return path;
}

void setDescription(RepoEntry& entry, std::optional<std::string_view> text) {
    // An equal text is not kept again, as the store frees no single string. An empty text differs
    // from none and is stored.
    if (text && entry.description != *text) entry.description = storeOf(*entry.dir).keep(*text);
}

void setDescription(RepoEntry& entry, const char* text) {
    if (text) setDescription(entry, std::optional<std::string_view>(text));
}
