// The lookup index of one tree level: entries by folded name, and the list order for inserting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "repository/repo_tree.h"

// A table slot: the entry and the hash of its folded name, so that probing and growing the table
// need not touch the entries themselves.
struct NameSlot {
    RepoEntry* entry = nullptr;
    std::uint64_t hash = 0;
};

// An entry in list order with its sort key (group and leading name bytes), so that most
// comparisons of a search are settled without touching the entry.
struct OrderSlot {
    std::uint64_t key = 0;
    RepoEntry* entry = nullptr;
};

// The entries of the level, kept twice: in an open-addressing table keyed by the name with ASCII
// letters folded, and in list order in a run of bounded chunks, so that finding an entry and
// finding where a new one goes both cost about log n instead of a walk of the level.
struct LevelIndex {
    std::vector<NameSlot> slots;  // power-of-two size, entry null = free
    std::size_t used = 0;
    std::vector<std::vector<OrderSlot>> chunks;  // list order; each chunk non-empty
};

// The neighbours in list order between which a new entry goes; either may be null.
struct ListPlace {
    RepoEntry* prev = nullptr;
    RepoEntry* next = nullptr;
};

// Records entry (its kind and name set) and returns where it belongs in the list: after every
// directory or file that sorts lower and before the entries of the same name.
ListPlace indexInsert(LevelIndex& index, RepoEntry* entry);
void indexRemove(LevelIndex& index, RepoEntry* entry);
// The first entry in list order whose folded name equals the folded name; null when none.
RepoEntry* indexFind(const LevelIndex& index, std::string_view name);
