// The local mirror scan: what the disk holds becomes Obsolete entries in sorted levels.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/dos/dos.h"
#include "platform/dos/dos_testing.h"
#include "repository/partial_file.h"
#include "repository/repo_tree.h"
#include "temp_mirror.h"
#include "tree_text.h"

namespace {

// Builds real directories on disk through TempMirror, scans them with scanMirror and compares the
// rendered tree with an expected string. The files and links must exist before the scan, which
// first empties the level it is given and then fills it with Obsolete entries. Tables cover names,
// sorting and links, the latter with a second directory outside the mirror. Separate tests check
// the marks on entries and directories that the rendered text does not show, unusual mirror paths,
// the current directory and openFileSize.
struct ScanCase {
    const char* name;
    std::function<void(const TempMirror&)> build;
    const char* tree;
};

class MirrorScan : public testing::TestWithParam<ScanCase> {};

TEST_P(MirrorScan, GivesTheTree) {
    TempMirror mirror;
    GetParam().build(mirror);
    RepoDir root;
    // A leftover from an earlier use of the level. No expected tree contains it, so a scan that
    // added to the old entries instead of replacing them would fail in every case.
    insertEntry(root, "left/over.lha", 1, EntryStatus::New, EntryKind::File);
    scanMirror(root, (mirror.root() + "/").c_str());
    EXPECT_EQ(describeTree(root), GetParam().tree);
    EXPECT_EQ(checkTree(root), "");
}

// Expected trees list directories before files and sort each group by name with capitals first, so
// B/ comes before b/, and A.lha at the top level still follows util/.
INSTANTIATE_TEST_SUITE_P(
    Cases, MirrorScan,
    testing::Values(
        ScanCase{"EmptyMirror", [](const TempMirror&) {}, ""},
        ScanCase{"OnlyTheIndexFile", [](const TempMirror& m) { m.writeFile("FULLINDEX.readme", 5); }, ""},
        ScanCase{"IndexFileSkippedAtAnyDepthButNotInOtherCase",
                 [](const TempMirror& m) {
                     m.writeFile("game/FULLINDEX.readme", 5);
                     // Differs from the skipped name just in case and is kept, so the index file
                     // is recognised by its exact spelling.
                     m.writeFile("game/fullindex.readme", 6);
                     m.writeFile("FULLINDEX.README", 7);
                 },
                 "game/ 0 Obsolete\n  fullindex.readme 6 Obsolete\nFULLINDEX.README 7 Obsolete\n"},
        ScanCase{"EmptySubDirectoryAndTopLevelFile",
                 [](const TempMirror& m) {
                     m.makeDir("empty");
                     m.writeFile("Top.lha", 0);
                 },
                 "empty/ 0 Obsolete\nTop.lha 0 Obsolete\n"},
        ScanCase{"UnsortedCreationEndsSorted",
                 [](const TempMirror& m) {
                     for (const char* file : {"util/z.lha", "util/B.lha", "game/b/y", "game/a", "game/B/x", "A.lha"})
                         m.writeFile(file, 3);
                 },
                 "game/ 0 Obsolete\n  B/ 0 Obsolete\n    x 3 Obsolete\n  b/ 0 Obsolete\n    y 3 Obsolete\n"
                 "  a 3 Obsolete\nutil/ 0 Obsolete\n  B.lha 3 Obsolete\n  z.lha 3 Obsolete\nA.lha 3 Obsolete\n"},
        ScanCase{"LinkCycleAndDanglingLinkAreLeftOut",
                 [](const TempMirror& m) {
                     m.writeFile("a/f", 2);
                     // Leads back to the mirror's root; following it would find a/loop again
                     // without end. The link below it points at its own directory, with the same
                     // effect.
                     m.makeLink("a/loop", "..");
                     m.makeLink("a/self", ".");
                     m.makeLink("a/dangling", "nowhere");
                     // A link to a file inside the mirror is listed under its own name with the
                     // size of its target, here 2.
                     m.makeLink("a/file-link", "f");
                 },
                 "a/ 0 Obsolete\n  f 2 Obsolete\n  file-link 2 Obsolete\n"},
        ScanCase{"DotFilesAndFoldersAreNoPartOfTheMirror",
                 [](const TempMirror& m) {
                     m.writeFile("game/.directory", 40);
                     m.writeFile("game/.hidden/inside.lha", 3);
                     m.writeFile(".Trash-1000/files/Old.lha", 3);
                     m.writeFile(".DS_Store", 5);
                     m.makeLink("game/.link", "..");
                     m.writeFile("game/a.lha", 2);
                     // The dot counts as hiding a name when it comes first; one in the middle
                     // changes nothing.
                     m.writeFile("game/not.hidden", 1);
                 },
                 "game/ 0 Obsolete\n  a.lha 2 Obsolete\n  not.hidden 1 Obsolete\n"},
        ScanCase{"ColonInAFileNameIsNoPathSyntax",
                 [](const TempMirror& m) { m.writeFile("d/foo:bar", 1); },
                 "d/ 0 Obsolete\n  foo:bar 1 Obsolete\n"}),
    [](const auto& param) { return std::string(param.param.name); });

// A directory link that stays inside shows the same files under a second path; a delete there would
// remove the files of the first, so what lies below it is marked.
TEST(MirrorScan, MarksWhatItReachedThroughADirectoryLinkInsideTheMirror) {
    TempMirror mirror;
    mirror.writeFile("game/a.lha", 1);
    mirror.writeFile("game/sub/b.lha", 2);
    mirror.makeLink("game/same.lha", "a.lha");
    mirror.makeLink("game2", "game");
    RepoDir root;
    scanMirror(root, (mirror.root() + "/").c_str());
    // Walks down one name at a time and gives null when a name is missing, which the ASSERT_TRUE
    // checks below catch. A file may stand just as the last name of a path, since a further lookup
    // would go through its empty subDir.
    const auto at = [&](std::initializer_list<std::string_view> path) {
        const RepoDir* level = &root;
        RepoEntry* entry = nullptr;
        for (std::string_view name : path) {
            entry = findEntry(*level, name);
            // The cast gives both return statements the type RepoEntry*, which the lambda's
            // deduced return type requires.
            if (!entry) return static_cast<RepoEntry*>(nullptr);
            level = entry->subDir.get();
        }
        return entry;
    };
    // The mark covers the link itself, its direct files and everything deeper, so a delete can be
    // judged from the entry alone.
    for (auto path : {std::initializer_list<std::string_view>{"game2"}, {"game2", "a.lha"}, {"game2", "sub"}, {"game2", "sub", "b.lha"}}) {
        ASSERT_TRUE(at(path));
        EXPECT_TRUE(at(path)->reachedThroughLink) << at(path)->name;
    }
    for (auto path : {std::initializer_list<std::string_view>{"game"}, {"game", "a.lha"}, {"game", "sub", "b.lha"}, {"game", "same.lha"}}) {
        ASSERT_TRUE(at(path));
        EXPECT_FALSE(at(path)->reachedThroughLink) << at(path)->name << ": a link to a file is itself deleted, not its file";
    }
}

// A download looks for a partial file of its own only where the scan saw one, or where none was scanned.
TEST(MirrorScan, TellsWhichDirectoriesHoldPartialFiles) {
    TempMirror mirror;
    mirror.writeFile("game/a.lha", 1);
    mirror.writeFile("game/" + partialFileName("a.lha"), 1);
    mirror.writeFile("util/b.lha", 1);
    // The info file of c.lha, an archive that is not there itself: a partial name marks the
    // directory whether or not its archive is present.
    mirror.writeFile("util/" + partialInfoName("c.lha"), 1);
    mirror.writeFile("text/d.lha", 1);
    RepoDir root;
    scanMirror(root, (mirror.root() + "/").c_str());
    EXPECT_TRUE(findEntry(root, "game")->subDir->mayHoldPartialFiles);
    EXPECT_TRUE(findEntry(root, "util")->subDir->mayHoldPartialFiles);
    EXPECT_FALSE(findEntry(root, "text")->subDir->mayHoldPartialFiles);
    // The mark belongs to the directory that holds the partial file and is not passed up to its
    // parents.
    EXPECT_FALSE(root.mayHoldPartialFiles);
    EXPECT_TRUE(insertEntry(root, "new/e.lha", 1, EntryStatus::New, EntryKind::File)->dir->mayHoldPartialFiles)
        << "a directory the scan never read";
}

// Links are set up against a second directory beside the mirror, which the scan must never list.
struct LinkCase {
    const char* name;
    std::function<void(const TempMirror& mirror, const TempMirror& outside)> build;
    const char* tree;
};

class MirrorScanLinks : public testing::TestWithParam<LinkCase> {};

TEST_P(MirrorScanLinks, ListOnlyWhatLiesInsideTheMirror) {
    TempMirror mirror, outside;
    outside.writeFile("Documents/letter.txt", 7);
    outside.writeFile("Documents/deeper/photo.jpg", 8);
    outside.writeFile("note.txt", 9);
    GetParam().build(mirror, outside);
    RepoDir root;
    scanMirror(root, (mirror.root() + "/").c_str());
    EXPECT_EQ(describeTree(root), GetParam().tree);
    EXPECT_EQ(checkTree(root), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MirrorScanLinks,
    testing::Values(
        LinkCase{"DirectoryLinkLeadingOut",
                 [](const TempMirror& m, const TempMirror& o) {
                     m.writeFile("game/a.lha", 1);
                     m.makeLink("elsewhere", o.path("Documents"));
                     // Seen from game/, "../.." is the directory that holds the mirror, so the
                     // link reaches the outside directory by its bare name. This relies on both
                     // temporary directories having the same parent.
                     m.makeLink("game/relative", "../../" + std::filesystem::path(o.root()).filename().string());
                 },
                 "game/ 0 Obsolete\n  a.lha 1 Obsolete\n"},
        LinkCase{"FileLinkLeadingOut",
                 [](const TempMirror& m, const TempMirror& o) {
                     m.writeFile("game/a.lha", 1);
                     m.makeLink("game/note.txt", o.path("note.txt"));
                 },
                 "game/ 0 Obsolete\n  a.lha 1 Obsolete\n"},
        LinkCase{"LinksUpToTheParentsAndTheRoot",
                 [](const TempMirror& m, const TempMirror&) {
                     m.writeFile("a/f", 2);
                     // One level above the mirror's root, unlike "..", which from here would still
                     // be the root itself.
                     m.makeLink("a/up", "../..");
                     m.makeLink("root", "/");
                 },
                 "a/ 0 Obsolete\n  f 2 Obsolete\n"},
        LinkCase{"LinksThatStayInsideAreFollowed",
                 [](const TempMirror& m, const TempMirror&) {
                     m.writeFile("game/a.lha", 1);
                     m.writeFile("util/b.lha", 2);
                     m.makeLink("game/tools", "../util");
                     m.makeLink("game/same.lha", "../util/b.lha");
                 },
                 "game/ 0 Obsolete\n  tools/ 0 Obsolete\n    b.lha 2 Obsolete\n  a.lha 1 Obsolete\n  same.lha 2 Obsolete\n"
                 "util/ 0 Obsolete\n  b.lha 2 Obsolete\n"},
        LinkCase{"LinkOutToADirectoryThatLinksBackIn",
                 [](const TempMirror& m, const TempMirror& o) {
                     m.writeFile("game/a.lha", 1);
                     // Although this link leads back into the mirror, the way to it runs through
                     // an outside directory, so neither "out" nor anything below it is listed.
                     o.makeLink("Documents/back", m.path("game"));
                     m.makeLink("out", o.path("Documents"));
                 },
                 "game/ 0 Obsolete\n  a.lha 1 Obsolete\n"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(MirrorScanPath, MirrorPathThatIsALinkIsScannedWhereItLeads) {
    TempMirror real, place;
    real.writeFile("game/a.lha", 3);
    real.makeLink("game/self", "../game");
    real.makeLink("game/up", "..");
    place.makeLink("mirror", real.root());
    // With and without a trailing slash the mirror link must be resolved first; inside and outside
    // are then judged from the real directory, and its self and up links are still left out.
    for (const std::string& path : {place.path("mirror"), place.path("mirror/")}) {
        RepoDir root;
        scanMirror(root, path.c_str());
        EXPECT_EQ(describeTree(root), "game/ 0 Obsolete\n  a.lha 3 Obsolete\n") << path;
    }
}

TEST(MirrorScanPath, MissingPathOrAFileLeavesTheLevelEmpty) {
    TempMirror mirror;
    mirror.writeFile("plain", 4);
    // A missing directory, a plain file and an unknown volume name. Each has to clear the stale
    // entry as well, so a failed scan does not leave an old tree behind.
    for (const std::string& path : {mirror.path("missing/"), mirror.path("plain"), std::string("NOSUCHVOLUME:x/")}) {
        RepoDir root;
        insertEntry(root, "stale", 1, EntryStatus::New, EntryKind::File);
        scanMirror(root, path.c_str());
        EXPECT_EQ(root.first, nullptr) << path;
    }
}

TEST(MirrorScanPath, DirectoryNamedLikeAVolumeIsWalkedWhereItLies) {
    TempMirror mirror, volume;
    volume.writeFile("elsewhere", 9);
    // Makes the volume name resolvable, so a scan that opened "RavelScanVol:" by name would end up
    // in the other directory and list "elsewhere". Volume names ignore case, so the different
    // spelling would still match.
    dosSetAssign("RAVELSCANVOL", volume.root());
    mirror.writeFile("RavelScanVol:/inside", 1);
    mirror.writeFile("nosuchvolume:x/deeper", 2);
    RepoDir root;
    scanMirror(root, mirror.root().c_str());
    dosSetAssign("RAVELSCANVOL", "");
    EXPECT_EQ(describeTree(root), "RavelScanVol:/ 0 Obsolete\n  inside 1 Obsolete\nnosuchvolume:x/ 0 Obsolete\n  deeper 2 Obsolete\n");
}

TEST(MirrorScanPath, SecondScanGivesTheSameTreeAndKeepsTheCurrentDirectory) {
    TempMirror mirror, elsewhere;
    mirror.writeFile("game/a.lha", 10);
    mirror.writeFile("game/deep/b.lha", 20);
    elsewhere.writeFile("marker", 1);
    FileLock* elsewhereLock = Lock(elsewhere.root().c_str(), ACCESS_READ);
    ASSERT_NE(elsewhereLock, nullptr);
    FileLock* before = CurrentDir(elsewhereLock);

    RepoDir root;
    scanMirror(root, mirror.root().c_str());
    const std::string first = describeTree(root);
    // Scans into the same level again; entries that were added instead of replaced would show up
    // twice.
    scanMirror(root, mirror.root().c_str());
    EXPECT_EQ(describeTree(root), first);
    EXPECT_EQ(first, "game/ 0 Obsolete\n  deep/ 0 Obsolete\n    b.lha 20 Obsolete\n  a.lha 10 Obsolete\n");
    EXPECT_EQ(GetCurrentDir(), elsewhereLock);
    // A relative name, found just if the current directory is still the one with the marker. This
    // tests the effect, beyond the comparison of the lock above.
    FileHandle* marker = Open("marker", MODE_OLDFILE);
    EXPECT_NE(marker, nullptr);
    Close(marker);

    // CurrentDir puts the earlier directory back and returns the lock it replaces, elsewhereLock,
    // which is then released. The order matters: unlocking first would leave the process with a
    // freed lock as its current directory.
    UnLock(CurrentDir(before));
}

TEST(OpenFileSize, TellsTheSizeOfAnOpenFile) {
    TempMirror mirror;
    mirror.writeFile("index", 1234);
    mirror.writeFile("empty", 0);
    FileHandle* index = Open(mirror.path("index").c_str(), MODE_OLDFILE);
    FileHandle* empty = Open(mirror.path("empty").c_str(), MODE_OLDFILE);
    ASSERT_NE(index, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(openFileSize(index), 1234);
    // An empty file must give a plain 0, the same as its true size.
    EXPECT_EQ(openFileSize(empty), 0);
    Close(index);
    Close(empty);
}

}  // namespace
