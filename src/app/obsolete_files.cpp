// What Delete Obsolete would delete, and the question asked before it does.
#include "app/obsolete_files.h"

#include "app/outcome.h"
#include "repository/repo_tree.h"

namespace {

// A depth-first walk over the tree gathers one record of what would be deleted, from which the
// question's sentence is then built. Entries of a level come first, then the partial files of that
// level's directory. The root level has no owner and stands for the empty directory path.
void addObsolete(const RepoDir& level, const std::string& mirrorPath, ObsoleteFiles& obsolete) {
    for (const RepoEntry* entry = level.first; entry; entry = entry->next) {
        if (entry->kind == EntryKind::Directory) {
            if (entry->subDir) addObsolete(*entry->subDir, mirrorPath, obsolete);
        } else if (isObsoleteToDelete(*entry)) {
            ++obsolete.files;
            obsolete.bytes += entry->size;
        }
    }
    // Leaves out just the partial files of this level; its entries were already walked above and
    // are judged one by one by isObsoleteToDelete.
    if (level.owner && level.owner->reachedThroughLink) return;
    const std::string directory = level.owner ? entryPath(*level.owner) : std::string();
    for (const StalePartial& partial : findStalePartials(mirrorPath, directory, level)) obsolete.unfinished.add(partial);
}

}  // namespace

bool isObsoleteToDelete(const RepoEntry& entry) {
    return entry.kind == EntryKind::File && entry.status == EntryStatus::Obsolete && !entry.reachedThroughLink;
}

ObsoleteFiles countObsoleteFiles(const RepoDir& level, const std::string& mirrorPath) {
    ObsoleteFiles obsolete;
    addObsolete(level, mirrorPath, obsolete);
    return obsolete;
}

bool anythingToDelete(const ObsoleteFiles& obsolete) { return obsolete.files > 0 || obsolete.unfinished.count > 0; }

std::string deleteObsoleteQuestion(const ObsoleteFiles& obsolete, const std::string& mirrorPath) {
    std::string what;
    // With no files but 2 unfinished downloads the file part is dropped; with neither it stays as
    // "0 files, 0 bytes".
    if (obsolete.files > 0 || obsolete.unfinished.count == 0)
        what = fileCountText(obsolete.files) + ", " + byteSizeText(obsolete.bytes);
    if (obsolete.unfinished.count > 0) {
        if (!what.empty()) what += ", and ";
        what += unfinishedCountText(obsolete.unfinished.count) + ", " + byteSizeText(obsolete.unfinished.bytes);
    }
    return "Are you sure? This will delete all obsolete files from your hard disk\n\n" + what + ", in " + mirrorPath;
}
