// What Delete Obsolete would delete, the share of the mirror that is, and the questions asked before it does.
#include "app/obsolete_files.h"

#include "app/outcome.h"
#include "repository/repo_tree.h"

namespace {

// Walks the repository tree once to tally what a deletion would take, then words that tally as a
// confirmation question. countObsoleteFiles starts the recursion with an empty record, and
// addObsolete fills that one record by reference at each level; the other functions only read it.
// Both questions take their amounts from whatGoes and their warning from warningOf, so they
// describe the same deletion alike. The tally is a snapshot and does not follow later changes to
// the tree.
void addObsolete(const RepoDir& level, const std::string& mirrorPath, ObsoleteFiles& obsolete) {
    for (const RepoEntry* entry = level.first; entry; entry = entry->next) {
        if (entry->kind == EntryKind::Directory) {
            if (entry->subDir) addObsolete(*entry->subDir, mirrorPath, obsolete);
            continue;
        }
        // Counted before the Obsolete test below, so the archives to delete are part of the total
        // they are measured against.
        if (isCountedArchive(*entry) && entry->status != EntryStatus::New) ++obsolete.mirrorArchives;
        if (!isObsoleteToDelete(*entry)) continue;
        // The conditional picks one of two counters by reference. Readmes stay apart because
        // shareOfMirror compares archives with archives.
        ++(isReadmeEntry(*entry) ? obsolete.readmes : obsolete.files);
        obsolete.bytes += entry->size;
    }
    // A linked directory lies elsewhere in the mirror too, so searching it here would count its
    // partial files twice. The root has no owner and is searched.
    if (level.owner && level.owner->reachedThroughLink) return;
    const std::string directory = level.owner ? entryPath(*level.owner) : std::string();
    for (const StalePartial& partial : findStalePartials(mirrorPath, directory, level)) obsolete.unfinished.add(partial);
}

constexpr char QUESTION[] = "Are you sure? This will delete all obsolete files from your hard disk";

// "60 files and 60 readmes, 98 % of the mirror, 9.2 MB, and 2 unfinished downloads, 5.1 KB, in /m/".
std::string whatGoes(const ObsoleteFiles& obsolete, const std::string& mirrorPath) {
    std::string what;
    // The last test keeps an empty tally from giving an empty text: it reads "0 files, 0 bytes, in
    // /m/".
    if (obsolete.files > 0 || obsolete.readmes > 0 || obsolete.unfinished.count == 0) {
        what = fileCountText(obsolete.files);
        if (obsolete.readmes > 0) what += " and " + groupedNumber(obsolete.readmes) + (obsolete.readmes == 1 ? " readme" : " readmes");
        if (obsolete.mirrorArchives > 0) what += ", " + std::to_string(shareOfMirror(obsolete)) + " % of the mirror";
        what += ", " + byteSizeText(obsolete.bytes);
    }
    if (obsolete.unfinished.count > 0) {
        if (!what.empty()) what += ", and ";
        what += unfinishedCountText(obsolete.unfinished.count) + ", " + byteSizeText(obsolete.unfinished.bytes);
    }
    return what + ", in " + mirrorPath;
}

std::string warningOf(const ObsoleteFiles& obsolete) {
    return takesMostOfTheMirror(obsolete)
               ? "\n\nWarning: that is more than half of the mirror, which looks like a bad index rather than a clean-up."
               : std::string();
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

bool anythingToDelete(const ObsoleteFiles& obsolete) {
    return obsolete.files > 0 || obsolete.readmes > 0 || obsolete.unfinished.count > 0;
}

LONG shareOfMirror(const ObsoleteFiles& obsolete) {
    if (obsolete.mirrorArchives <= 0) return 0;
    // Half the divisor is added to round to the nearest percent: 60 of 61 gives (6000 + 30) / 61 =
    // 98. The cast comes first so that the multiplication by 100 runs in QUAD.
    return static_cast<LONG>((static_cast<QUAD>(obsolete.files) * 100 + obsolete.mirrorArchives / 2) / obsolete.mirrorArchives);
}

bool takesMostOfTheMirror(const ObsoleteFiles& obsolete) {
    // Exactly half does not count: 5 of 10 gives 10 > 10, false. Doubling avoids the rounding of
    // shareOfMirror, so 101 of 201 warns although the share reads 50 %.
    return static_cast<QUAD>(obsolete.files) * 2 > obsolete.mirrorArchives;
}

std::string deleteObsoleteQuestion(const ObsoleteFiles& obsolete, const std::string& mirrorPath) {
    // Unfinished downloads are the program's own and go for good; only the mirror's files go to the trash.
    const bool files = obsolete.files + obsolete.readmes > 0;
    const char* where = !files                           ? ""
                        : obsolete.unfinished.count == 0 ? "\nThey go to the trash."
                                                         : "\nThe files go to the trash; the unfinished downloads are deleted.";
    return std::string(QUESTION) + "\n\n" + whatGoes(obsolete, mirrorPath) + where + warningOf(obsolete);
}

std::string deleteForGoodQuestion(const ObsoleteFiles& obsolete, const std::string& mirrorPath,
                                  const std::string& reason) {
    std::string text = "No trash can take the obsolete files";
    if (!reason.empty()) text += ": " + reason;
    return text + ".\nDelete them for good? They cannot be brought back.\n\n" + whatGoes(obsolete, mirrorPath) +
           warningOf(obsolete);
}
