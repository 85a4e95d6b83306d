// The repository tree: order of a level, insertion by path, folded lookup, removal and paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "repository/repo_tree.h"
#include "tree_text.h"

namespace {

// Exercises the tree in memory, without a disk. A level is a list with directories before files
// and names in byte order, plus an index for lookup; the tests insert, find and remove entries and
// check that both views still agree, mostly through checkTree. Lookup prefers the exact spelling
// and otherwise takes the first entry in list order that matches with A-Z folded, leaving out
// entries the index made. The larger tests compare this with a simple model kept beside the tree.
struct Insertion {
    const char* path;
    EntryKind kind = EntryKind::File;
    LONG size = 0;
    EntryStatus status = EntryStatus::Obsolete;
};

struct OrderCase {
    const char* name;
    std::vector<Insertion> insertions;
    const char* tree;
};

constexpr EntryKind kDir = EntryKind::Directory;
constexpr EntryKind kFile = EntryKind::File;

class TreeOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(TreeOrder, InsertionsGiveTheTree) {
    RepoDir root;
    // A second level to start from. A path with a colon is inserted here, and if it failed to
    // restart at the root, its entries would vanish with sub below and be missing from the text.
    RepoDir* sub = createDir(root, "sub", EntryStatus::Obsolete);
    for (const Insertion& insertion : GetParam().insertions) {
        // A path with ':' restarts at the root whatever level it is given to.
        RepoDir& level = std::string_view(insertion.path).find(':') != std::string_view::npos ? *sub : root;
        ASSERT_NE(insertEntry(level, insertion.path, insertion.size, insertion.status, insertion.kind), nullptr);
    }
    // Removed before the comparison, so that the expected trees hold nothing but the entries of
    // the case.
    removeEntry(findEntry(root, "sub"));
    EXPECT_EQ(describeTree(root), GetParam().tree);
    EXPECT_EQ(checkTree(root), "");
}

// Bytes compare as unsigned, so the name starting with 0xc3 goes after b. For a:b:c/x all up to
// the second colon is dropped, which leaves c/x. A file a doesn't serve as a directory: a/x makes
// a directory a beside it. Of two files named n, the later one with size 2 stands first.
INSTANTIATE_TEST_SUITE_P(
    Cases, TreeOrder,
    testing::Values(
        OrderCase{"DirectoriesFirstThenByteOrder",
                  {{"b"}, {"a"}, {"D"}, {"x", kDir}},
                  "x/ 0 Obsolete\nD 0 Obsolete\na 0 Obsolete\nb 0 Obsolete\n"},
        OrderCase{"UpperCaseBeforeLowerCase", {{"Zeta", kDir}, {"alpha", kDir}}, "Zeta/ 0 Obsolete\nalpha/ 0 Obsolete\n"},
        OrderCase{"PrefixFirstAndHighBytesLast",
                  {{"ab"}, {"\xc3\xa4"}, {"a"}, {"b"}},
                  "a 0 Obsolete\nab 0 Obsolete\nb 0 Obsolete\n\xc3\xa4 0 Obsolete\n"},
        OrderCase{"MissingDirectoriesTakeTheStatus",
                  {{"a/b/c.lha", kFile, 7, EntryStatus::New}},
                  "a/ 0 New\n  b/ 0 New\n    c.lha 7 New\n"},
        OrderCase{"PathDescendsIntoDirectoryOfOtherCase",
                  {{"A", kDir}, {"a/x"}},
                  "A/ 0 Obsolete\n  x 0 Obsolete\n"},
        OrderCase{"FileOfPathNameGetsADirectoryBeforeIt",
                  {{"a"}, {"a/x"}},
                  "a/ 0 Obsolete\n  x 0 Obsolete\na 0 Obsolete\n"},
        OrderCase{"ColonRestartsAtTheRoot", {{"foo:bar/x"}}, "bar/ 0 Obsolete\n  x 0 Obsolete\n"},
        OrderCase{"EverythingUpToTheLastColonIsDropped", {{"a:b:c/x"}}, "c/ 0 Obsolete\n  x 0 Obsolete\n"},
        OrderCase{"SameNameGoesBeforeTheOlderEntry",
                  {{"n", kFile, 1}, {"m"}, {"n", kFile, 2}},
                  "m 0 Obsolete\nn 2 Obsolete\nn 1 Obsolete\n"}),
    [](const auto& param) { return std::string(param.param.name); });

// The list reads ReadMe as a directory, then the files FOO, README, foo and the umlaut. Foo has no
// exact match and takes FOO, the first that folds to it; readme takes the directory for the same
// reason.
TEST(FindEntry, FindsTheFirstEntryInListOrderWithAsciiFolded) {
    RepoDir root;
    RepoEntry* upper = insertEntry(root, "FOO", 1, EntryStatus::Obsolete, kFile);
    RepoEntry* lower = insertEntry(root, "foo", 2, EntryStatus::Obsolete, kFile);
    RepoEntry* dir = insertEntry(root, "ReadMe", 0, EntryStatus::Obsolete, kDir);
    RepoEntry* file = insertEntry(root, "README", 0, EntryStatus::Obsolete, kFile);
    RepoEntry* umlaut = insertEntry(root, "\xc3\x84", 0, EntryStatus::Obsolete, kFile);
    EXPECT_EQ(findEntry(root, "Foo"), upper);
    EXPECT_EQ(findEntry(root, "readme"), dir);
    EXPECT_EQ(findEntry(root, "\xc3\xa4"), nullptr);  // only A-Z are folded
    EXPECT_EQ(findEntry(root, "\xc3\x84"), umlaut);
    EXPECT_EQ(findEntry(root, "fo"), nullptr);
    removeEntry(upper);
    // With the exact FOO gone, the lookup falls back to foo.
    EXPECT_EQ(findEntry(root, "FOO"), lower);
    removeEntry(dir);
    EXPECT_EQ(findEntry(root, "readme"), file);
    // Goes before the older foo, so it is now the first match for FOO.
    RepoEntry* newest = insertEntry(root, "foo", 3, EntryStatus::Obsolete, kFile);
    EXPECT_EQ(findEntry(root, "FOO"), newest);
    // The member dir is the level an entry lies in, here the root, whereas subDir is the level
    // below it.
    EXPECT_EQ(findEntry(*findEntry(root, "readme")->dir, "zzz"), nullptr);
}

// The spelling of base whose letters are upper case where bits has a one.
std::string spelling(const std::string& base, unsigned bits) {
    // Bit 0 stands for the first letter, and 32 is the distance between lower and upper case in
    // ASCII: abcdefghi with bits 6, binary 110, gives aBCdefghi.
    std::string name = base;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (bits >> i & 1) name[i] = char(name[i] - 32);
    return name;
}

// Every other spelling of one name is a file of the level, one of them also a directory: each
// spelling present finds itself, a missing one the first present in list order, through every removal.
TEST(FindEntry, ExactSpellingWinsAmongManyCaseVariants) {
    RepoDir root;
    const std::string base = "abcdefghi";
    std::vector<RepoEntry*> files;
    // Nine letters have 512 spellings. The step of 2 keeps bit 0 clear, so the 256 files begin
    // with a small a and the spellings with a capital A are missing.
    for (unsigned bits = 0; bits < 512; bits += 2) files.push_back(insertEntry(root, spelling(base, bits), bits, EntryStatus::Obsolete, kFile));
    RepoEntry* dir = insertEntry(root, spelling(base, 6), 0, EntryStatus::Obsolete, kDir);
    // A fixed seed, though the checks don't depend on the order of removal.
    std::mt19937 shuffle(8);
    std::shuffle(files.begin(), files.end(), shuffle);
    while (!files.empty()) {
        // The directory stands before the files, so the first file is the entry after it. It
        // changes as files are removed and is looked up anew in each round.
        const RepoEntry* firstFile = root.first->kind == kDir ? root.first->next : root.first;
        for (unsigned bits = 0; bits < 512; ++bits) {
            const std::string name = spelling(base, bits);
            const auto exact = std::find_if(files.begin(), files.end(), [&](const RepoEntry* e) { return e->name == name; });
            // A missing spelling has to fall back to the first file in the list, whichever
            // spelling that is at the moment.
            const RepoEntry* file = exact != files.end() ? *exact : firstFile;
            EXPECT_EQ(findEntryOfKind(root, name, kFile), file) << name;
            EXPECT_EQ(findEntryOfKind(root, name, kDir), dir) << name;
            // Without a kind the directory wins in two cases: at bits 6, where it has the exact
            // spelling and stands before a file of the same name, and where no file matches
            // exactly. An exact file wins over a directory that matches by folding alone.
            EXPECT_EQ(findEntry(root, name), bits == 6 || exact == files.end() ? dir : file) << name;
        }
        // Takes away 64 files between the checks, so the lookups run with 256, 192, 128 and 64
        // files left.
        for (int removed = 0; removed < 64 && !files.empty(); ++removed) {
            removeEntry(files.back());
            files.pop_back();
        }
        ASSERT_EQ(checkTree(root), "");
    }
    EXPECT_EQ(findEntryOfKind(root, base, kFile), nullptr);
    removeEntry(dir);
    EXPECT_EQ(findEntry(root, base), nullptr);
}

// What the index made is found by its own spelling only; another spelling finds the file on disk.
TEST(FindEntry, AnotherSpellingNeverFindsAnEntryTheIndexMade) {
    // Foo.lha, FOO.lha and the directory FOO.LHA come from the index, foo.LHA from the disk. The
    // name foo.lha matches none of them exactly, so it finds foo.LHA, although the two index files
    // stand earlier in the list.
    RepoDir root;
    RepoEntry* made = insertIndexEntry(root, "Foo.lha", 1, kFile);
    EXPECT_EQ(findEntryOfKind(root, "Foo.lha", kFile), made);
    EXPECT_EQ(findEntry(root, "foo.lha"), nullptr);
    RepoEntry* onDisk = insertEntry(root, "foo.LHA", 2, EntryStatus::Obsolete, kFile);
    RepoEntry* madeLater = insertIndexEntry(root, "FOO.lha", 3, kFile);
    RepoDir* madeDir = insertIndexEntry(root, "FOO.LHA", 0, kDir)->subDir.get();
    for (const char* other : {"foo.lha", "FOO.LHA", "fOO.lHA"}) {
        EXPECT_EQ(findEntryOfKind(root, other, kFile), onDisk) << other;
        // Compared as a string, because == on two char pointers would compare addresses. The
        // directory is found for its exact spelling and not for the other two.
        EXPECT_EQ(findEntryOfKind(root, other, kDir), other == std::string("FOO.LHA") ? madeDir->owner : nullptr) << other;
    }
    EXPECT_EQ(findEntryOfKind(root, "Foo.lha", kFile), made);
    EXPECT_EQ(findEntryOfKind(root, "FOO.lha", kFile), madeLater);
    removeEntry(onDisk);
    // The index entries that are left fold to the same name, but they don't answer to it.
    EXPECT_EQ(findEntryOfKind(root, "foo.lha", kFile), nullptr);
    EXPECT_EQ(findEntry(root, "FOO.LHA"), madeDir->owner);
    EXPECT_EQ(checkTree(root), "");
}

// The two directories on the way are made by the insertion. The path of a directory has no
// trailing slash.
TEST(EntryPath, JoinsTheComponentsFromTheRoot) {
    RepoDir root;
    RepoEntry* nested = insertEntry(root, "a/b/c.lha", 0, EntryStatus::New, kFile);
    RepoEntry* top = insertEntry(root, "Top.lha", 0, EntryStatus::New, kFile);
    EXPECT_EQ(entryPath(*nested), "a/b/c.lha");
    EXPECT_EQ(entryPath(*top), "Top.lha");
    EXPECT_EQ(entryPath(*findEntry(root, "a")), "a");
}

// Takes entries from the end, the front and finally the whole level, as each relinks different
// neighbours. The first entry must have no prev, the last no next, and first must be null once the
// level is empty.
TEST(RemoveEntry, RelinksTheLevelAndReleasesTheSubTree) {
    RepoDir root;
    for (const char* name : {"a", "b", "c", "d"}) insertEntry(root, name, 0, EntryStatus::Obsolete, kFile);
    insertEntry(root, "dir/sub/deep.lha", 0, EntryStatus::Obsolete, kFile);
    removeEntry(findEntry(root, "d"));
    EXPECT_EQ(findEntry(root, "c")->next, nullptr);
    // The directory stands at the head of the list, so its removal moves first to a and releases
    // sub and deep.lha with it.
    removeEntry(findEntry(root, "dir"));
    EXPECT_EQ(root.first->name, "a");
    EXPECT_EQ(root.first->prev, nullptr);
    removeEntry(findEntry(root, "a"));
    EXPECT_EQ(root.first->name, "b");
    EXPECT_EQ(root.first->prev, nullptr);
    removeEntry(findEntry(root, "b"));
    removeEntry(findEntry(root, "c"));
    EXPECT_EQ(root.first, nullptr);
    EXPECT_EQ(findEntry(root, "c"), nullptr);
    insertEntry(root, "again", 0, EntryStatus::Obsolete, kFile);
    EXPECT_EQ(describeTree(root), "again 0 Obsolete\n");
}

TEST(ClearDir, EmptiesTheLevelAndKeepsItUsable) {
    RepoDir root;
    RepoDir* sub = createDir(root, "sub", EntryStatus::New);
    insertEntry(*sub, "x/y.lha", 1, EntryStatus::New, kFile);
    insertEntry(root, "f", 1, EntryStatus::New, kFile);
    clearDir(root);
    EXPECT_EQ(root.first, nullptr);
    // The lookup must be emptied along with the list, or it would still lead to an entry that is
    // gone.
    EXPECT_EQ(findEntry(root, "f"), nullptr);
    insertEntry(root, "g", 1, EntryStatus::New, kFile);
    EXPECT_EQ(describeTree(root), "g 1 New\n");
}

// The first half shows the links createDir sets: parent, root, and owner as the entry that holds
// the level. The second half has initDir turn a used level into a root.
TEST(InitDir, MakesAnEmptyLevelOfItsOwn) {
    RepoDir root;
    RepoDir* sub = createDir(root, "sub", EntryStatus::New);
    insertEntry(*sub, "x", 1, EntryStatus::New, kFile);
    EXPECT_EQ(sub->parent, &root);
    EXPECT_EQ(sub->root, &root);
    EXPECT_EQ(sub->owner, findEntry(root, "sub"));
    RepoDir other;
    insertEntry(other, "d/f", 1, EntryStatus::New, kFile);
    // Makes the level look like one inside another tree. After initDir it must be its own root
    // again, with neither parent nor owner.
    other.parent = &root;
    other.root = &root;
    other.owner = root.first;
    initDir(other);
    EXPECT_EQ(other.first, nullptr);
    EXPECT_EQ(other.root, &other);
    EXPECT_EQ(other.parent, nullptr);
    EXPECT_EQ(other.owner, nullptr);
    EXPECT_EQ(findEntry(other, "d"), nullptr);
    insertEntry(other, "g", 1, EntryStatus::New, kFile);
    EXPECT_EQ(checkTree(other), "");
}

// No text, be it nullopt or a null char pointer, leaves the description as it is, so an entry
// without one stays without and an entry with one keeps it.
TEST(SetDescription, NoneKeepsTheTextAndATextReplacesIt) {
    RepoDir root;
    RepoEntry& entry = *insertEntry(root, "a", 0, EntryStatus::New, kFile);
    setDescription(entry, std::nullopt);
    EXPECT_FALSE(entry.description);
    setDescription(entry, "first");
    setDescription(entry, std::nullopt);
    EXPECT_EQ(entry.description, "first");
    setDescription(entry, "second");
    EXPECT_EQ(entry.description, "second");
    setDescription(entry, static_cast<const char*>(nullptr));
    EXPECT_EQ(entry.description, "second");
    setDescription(entry, std::string_view("third"));
    EXPECT_EQ(entry.description, "third");
}

// The level's index against a plain model of the list: many names with case variants and
// duplicates, inserted and removed in random order, beyond the size of one index chunk.
TEST(LargeLevel, KeepsListOrderAndLookupThroughInsertsAndRemovals) {
    // A fixed seed makes each run with the same library take the same steps, so a failure can be
    // repeated.
    std::mt19937 random(20080401);
    RepoDir root;
    std::vector<RepoEntry*> live;
    const char* stems[] = {"arc", "Arc", "ARC", "zip", "Zip", "lha", "x"};
    for (int round = 0; round < 6000; ++round) {
        // About one round in four removes an entry, so the level keeps growing, to roughly 3000
        // entries by the end. The model drops the same pointer, as the entry is released.
        if (!live.empty() && random() % 4 == 0) {
            const std::size_t pick = random() % live.size();
            removeEntry(live[pick]);
            live.erase(live.begin() + std::ptrdiff_t(pick));
            continue;
        }
        // Seven stems and 900 numbers give 6300 names, few enough for 6000 rounds to bring
        // duplicates, and the three spellings of arc bring names that differ in case alone.
        const std::string name = std::string(stems[random() % 7]) + std::to_string(random() % 900);
        const EntryKind kind = random() % 5 == 0 ? kDir : kFile;
        // The round is stored as the size, which records when an entry was inserted.
        live.push_back(insertEntry(root, name, round, EntryStatus::Obsolete, kind));
    }
    std::size_t count = 0;
    for (const RepoEntry* entry = root.first; entry; entry = entry->next) ++count;
    EXPECT_EQ(count, live.size());
    ASSERT_EQ(checkTree(root), "");
    // Among equal names the one inserted later (the higher size) comes first.
    for (const RepoEntry* entry = root.first; entry && entry->next; entry = entry->next) {
        // Equal names of one kind are neighbours in the list. If arc5 went in as a file in rounds
        // 10 and 40, the sizes must read 40, then 10.
        if (entry->name == entry->next->name && entry->kind == entry->next->kind) {
            ASSERT_GT(entry->size, entry->next->size);
        }
    }
}

// Each level owns the next one, so a release or a path built by recursion would need a stack frame
// for each of the 100000 levels and could overflow the stack.
TEST(DeepTree, IsReleasedAndNamedWithoutRecursion) {
    std::string path;
    for (int depth = 0; depth < 100000; ++depth) path += "d/";
    path += "leaf";
    auto root = std::make_unique<RepoDir>();
    RepoEntry* leaf = insertEntry(*root, path, 0, EntryStatus::New, kFile);
    EXPECT_EQ(entryPath(*leaf), path);
    // Releases the whole tree at this point, inside the test.
    root.reset();
}

}  // namespace
