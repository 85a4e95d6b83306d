// The lookup index of one tree level: entries by name, exact or with case folded, and the list order for inserting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "repository/repo_tree.h"

// List order: directories before files, then the names in byte order. Entries of one kind and
// name compare equal; a lookup walks back through them to the newest, which the list holds first.
struct ListOrderLess {
    using is_transparent = void;
    struct Key {
        EntryKind kind;
        std::string_view name;
    };
    bool operator()(const RepoEntry* a, const RepoEntry* b) const;
    bool operator()(const RepoEntry* a, const Key& b) const;
    bool operator()(const Key& a, const RepoEntry* b) const;
};
using CaseVariants = std::multiset<RepoEntry*, ListOrderLess>;

// The entries found on disk whose names are equal with ASCII letters folded, or the entries an
// index line made under one exact name: one entry as it is, more in list order, so that neither the exact nor the folded lookup among many case variants walks them all.
// One pointer wide, as most groups hold one entry: that entry, or the owned set of variants
// marked by the low bit (which no entry's address has).
class FoldGroup {
public:
    std::uint64_t hash = 0;  // of the folded name, or of the exact name for entries an index line made

    FoldGroup() = default;
    FoldGroup(FoldGroup&& other) noexcept;
    FoldGroup& operator=(FoldGroup&& other) noexcept;
    ~FoldGroup();

    bool empty() const { return members_ == 0; }
    RepoEntry* single() const { return holdsSet() ? nullptr : reinterpret_cast<RepoEntry*>(members_); }
    const CaseVariants* variants() const { return ownedSet(); }
    void add(RepoEntry* entry);
    // The group is empty once its last entry is removed.
    void remove(RepoEntry* entry);

private:
    bool holdsSet() const { return (members_ & 1) != 0; }
    CaseVariants* ownedSet() const { return holdsSet() ? reinterpret_cast<CaseVariants*>(members_ & ~std::uintptr_t(1)) : nullptr; }
    void release();

    std::uintptr_t members_ = 0;
};

// The entries of the level in an open-addressing table of fold groups, so that finding one costs
// about as much in a level of 100,000 as in one of ten. Entries an index line made may wait in
// unplaced, found by lookups but in no list yet, until the level is placed.
struct LevelIndex {
    std::vector<FoldGroup> groups;  // power-of-two size, empty() = free
    std::size_t used = 0;
    RepoEntry* last = nullptr;        // of the level's list
    std::vector<RepoEntry*> unplaced;  // files, in the order they were made
};

// The neighbours in list order between which a new entry goes; either may be null.
struct ListPlace {
    RepoEntry* prev = nullptr;
    RepoEntry* next = nullptr;
};

// Records entry (its kind, name and level set) and returns where it belongs in the list: after
// every directory or file that sorts lower and before the entries of the same name. The caller
// links it there.
ListPlace indexInsert(LevelIndex& index, RepoEntry* entry);
// Records a file for lookups only; placeUnplaced puts it into the list.
void indexInsertUnplaced(LevelIndex& index, RepoEntry* entry);
// Puts the unplaced files into the list of the level whose first entry is first, in list order and
// before the entries of the same name (the later made first among themselves); returns the new first.
RepoEntry* placeUnplaced(LevelIndex& index, RepoEntry* first);
void indexRemove(LevelIndex& index, RepoEntry* entry);
// The first entry in list order whose name is exactly name, else the first found on disk whose
// name equals it with ASCII letters folded; only entries of kind when one is given. Null when none.
RepoEntry* indexFind(const LevelIndex& index, std::string_view name, std::optional<EntryKind> kind);
