// The worked example tree of the index comparison.
#include "example_tree.h"

namespace {

// A null description skips setDescription and leaves the entry as insertEntry made it; below, just
// Foo.lha and Bar.lha carry one.
void addFile(RepoDir& level, const char* name, LONG size, EntryStatus status, const char* description = nullptr) {
    RepoEntry* entry = insertEntry(level, name, size, status, EntryKind::File);
    if (description) setDescription(*entry, description);
}

}  // namespace

// Each createDir result is the parent of the next level, so a directory has to be made before
// anything is put below it: root, then game, then puzzle, then the files.
void buildExampleTree(RepoDir& root) {
    RepoDir* game = createDir(root, "game", EntryStatus::Obsolete);
    RepoDir* puzzle = createDir(*game, "puzzle", EntryStatus::Obsolete);
    addFile(*puzzle, "Foo.lha", 1000, EntryStatus::Equal, " Find the foo");
    addFile(*puzzle, "Foo_lha.readme", 200, EntryStatus::Equal);
    addFile(*puzzle, "Bar.lha", 800, EntryStatus::Changed, " Bar game");
    addFile(*puzzle, "Bar_lha.readme", 0, EntryStatus::New);
    addFile(*puzzle, "Old.lha", 300, EntryStatus::Obsolete);
    RepoDir* util = createDir(root, "util", EntryStatus::New);
    RepoDir* arc = createDir(*util, "arc", EntryStatus::New);
    addFile(*arc, "Baz.lha", 50, EntryStatus::New);
    addFile(*arc, "Baz_lha.readme", 0, EntryStatus::New);
}
