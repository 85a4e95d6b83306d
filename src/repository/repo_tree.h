// The in-memory tree of the mirror: one RepoDir per directory level, one RepoEntry per file or directory.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/dos.h"

enum class EntryKind : LONG { File = 0, Directory = 1 };
enum class EntryStatus : LONG { Equal = 0, Obsolete = 1, New = 2, Changed = 3 };

struct RepoEntry;
struct LevelIndex;  // the level's lookup index, private to the tree

struct RepoDir {
    RepoEntry* first = nullptr;   // owned: the level owns every entry of its list
    RepoDir* parent = nullptr;
    RepoDir* root = this;
    RepoEntry* owner = nullptr;
    std::unique_ptr<LevelIndex> index;

    RepoDir();
    ~RepoDir();  // releases every entry, as clearDir does
    RepoDir(const RepoDir&) = delete;
    RepoDir& operator=(const RepoDir&) = delete;
};

struct RepoEntry {
    EntryKind kind = EntryKind::File;
    std::string name;
    std::optional<std::string> description;
    LONG size = 0;
    EntryStatus status = EntryStatus::Obsolete;
    std::unique_ptr<RepoDir> subDir;
    RepoEntry* next = nullptr;
    RepoEntry* prev = nullptr;
    RepoDir* dir = nullptr;
};
