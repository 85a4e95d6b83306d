// What Delete Obsolete would delete, and the question asked before it does.
#include "app/obsolete_files.h"

#include "app/outcome.h"
#include "repository/repo_tree.h"

namespace {

void addObsolete(const RepoDir& level, ObsoleteFiles& obsolete) {
    for (const RepoEntry* entry = level.first; entry; entry = entry->next) {
        if (entry->kind == EntryKind::Directory) {
            if (entry->subDir) addObsolete(*entry->subDir, obsolete);
        } else if (entry->status == EntryStatus::Obsolete) {
            ++obsolete.files;
            obsolete.bytes += entry->size;
        }
    }
}

}  // namespace

ObsoleteFiles countObsoleteFiles(const RepoDir& level) {
    ObsoleteFiles obsolete;
    addObsolete(level, obsolete);
    return obsolete;
}

std::string deleteObsoleteQuestion(const ObsoleteFiles& obsolete, const std::string& mirrorPath) {
    return "Are you sure? This will delete all obsolete files from your hard disk\n\n" + fileCountText(obsolete.files) +
           ", " + byteSizeText(obsolete.bytes) + ", in " + mirrorPath;
}
