// The archives of a tree counted by status.
#include "app/archive_counts.h"

#include <string_view>

void ArchiveCounts::add(EntryStatus status) {
    switch (status) {
    case EntryStatus::Equal: ++equal; break;
    case EntryStatus::Obsolete: ++obsolete; break;
    case EntryStatus::New: ++fresh; break;
    case EntryStatus::Changed: ++changed; break;
    }
}

bool isReadmeEntry(const RepoEntry& entry) {
    return entry.kind == EntryKind::File && std::string_view(entry.name).ends_with(".readme");
}

bool isCountedArchive(const RepoEntry& entry) {
    // A linked entry drops out only while it is Obsolete; with another status it still counts.
    return entry.kind == EntryKind::File && !isReadmeEntry(entry) &&
           !(entry.status == EntryStatus::Obsolete && entry.reachedThroughLink);
}

namespace {

// Adds into the caller's counts, so one record gathers the whole walk: a Changed a.lha, its readme
// and a subdirectory holding a New b.lha give changed 1 and fresh 1.
void addLevel(const RepoDir& level, ArchiveCounts& counts) {
    for (const RepoEntry* entry = level.first; entry; entry = entry->next) {
        if (entry->kind == EntryKind::Directory) {
            // A directory's own status is not counted, and one without a level adds nothing.
            if (entry->subDir) addLevel(*entry->subDir, counts);
        } else if (isCountedArchive(*entry)) {
            counts.add(entry->status);
        }
    }
}

}  // namespace

ArchiveCounts countArchives(const RepoDir& level) {
    ArchiveCounts counts;
    addLevel(level, counts);
    return counts;
}
