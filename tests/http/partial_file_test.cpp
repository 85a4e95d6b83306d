// Partial file names: they fit the file system for every name a directory can hold, are told apart, and the scan skips them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "repository/partial_file.h"
#include "repository/repo_tree.h"
#include "transfer_fixture.h"

namespace {

TEST(PartialFileTest, ShortNamesKeepTheirNameAndLongOnesAHashThatTellsThemApart) {
    EXPECT_EQ(partialFileName("x.lha"), ".x.lha.ravelport-part");
    EXPECT_EQ(partialInfoName("x.lha"), ".x.lha.ravelport-info");
    EXPECT_EQ(partialTempName("x.lha"), ".x.lha.ravelport-temp");
    std::set<std::string> seen;
    for (size_t length = 1; length <= maxFileNameBytes; ++length) {
        for (const char last : {'a', 'b'}) {
            const std::string name = std::string(length - 1, 'n') + last;
            const std::string partial = partialFileName(name);
            const std::string info = partialInfoName(name);
            const std::string temporary = partialTempName(name);
            EXPECT_LE(partial.size(), maxFileNameBytes) << length;
            EXPECT_LE(info.size(), maxFileNameBytes) << length;
            EXPECT_LE(temporary.size(), maxFileNameBytes) << length;
            EXPECT_TRUE(isPartialFileName(partial) && isPartialFileName(info) && isPartialFileName(temporary)) << length;
            EXPECT_TRUE(isPartialDownloadName(partial) && !isPartialDownloadName(info) && !isPartialDownloadName(temporary))
                << length;
            EXPECT_TRUE(isPartialFileOf(partial, name) && isPartialFileOf(info, name) && isPartialFileOf(temporary, name))
                << length;
            EXPECT_FALSE(isPartialFileName(name)) << length;
            EXPECT_TRUE(seen.insert(partial).second && seen.insert(info).second && seen.insert(temporary).second)
                << "two names share " << partial;
        }
    }
    // A long name of two-byte characters is cut between characters, never inside one.
    std::string accented;
    while (accented.size() + 2 <= maxFileNameBytes) accented += "\xc3\xa9";
    const std::string partial = partialFileName(accented);
    const size_t tilde = partial.rfind('~');
    ASSERT_NE(tilde, std::string::npos);
    EXPECT_EQ((tilde - 1) % 2, 0u) << "the kept part holds whole characters";
}

TEST(PartialFileTest, OnlyItsOwnNamesArePartialFiles) {
    // Near misses: the suffix without the leading dot, the dot and suffix with no name between
    // them, and other suffixes.
    for (const char* name : {"x.lha", ".hidden", "x.lha.ravelport-part", ".ravelport-part", ".x.lha.part", "x.part"})
        EXPECT_FALSE(isPartialFileName(name)) << name;
    EXPECT_FALSE(isPartialFileOf(partialFileName("x.lha"), "y.lha"));
}

TEST(PartialFileTest, TheFileSystemTakesEveryPartialNameAndTheScanListsNone) {
    TempDir mirror;
    const std::string longest(maxFileNameBytes, 'z');
    writeFile(mirror.path() + "util/" + longest, "an archive with the longest name");
    writeFile(mirror.path() + "util/" + partialFileName(longest), "its partial download");
    writeFile(mirror.path() + "util/" + partialInfoName(longest), "what the partial holds");
    writeFile(mirror.path() + "util/" + partialTempName(longest), "what the partial holds, half written");
    writeFile(mirror.path() + partialFileName("FULLINDEX.readme"), "a partial index");
    writeFile(mirror.path() + "util/.hidden", "another program's dot file, no more the repository's");
    RepoDir root;
    scanMirror(root, mirror.path().c_str());
    ASSERT_NE(root.first, nullptr);
    EXPECT_EQ(root.first->name, "util");
    EXPECT_EQ(root.first->next, nullptr) << "the partial index is not listed";
    std::set<std::string> names;
    for (const RepoEntry* entry = root.first->subDir->first; entry; entry = entry->next) names.insert(std::string(entry->name));
    EXPECT_EQ(names, (std::set<std::string>{longest}));
}

}  // namespace
