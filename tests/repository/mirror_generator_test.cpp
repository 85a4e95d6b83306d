// The benchmark's mirror generator: its tree is what the scan makes of its mirror, and its index merges.
#include <gtest/gtest.h>

#include "mirror_generator.h"
#include "repository/repo_tree.h"
#include "temp_mirror.h"
#include "tree_text.h"

namespace {

// Builds one mirror of 1200 archives twice, as files on disk that get scanned and as a tree made
// straight in memory, and demands the same text for both. The generated index is then merged into
// the scanned tree, and each archive is looked up there to check its description and count its
// status. All of it runs once for each layout.
class MirrorGenerator : public testing::TestWithParam<MirrorLayout> {};

TEST_P(MirrorGenerator, TreeMatchesTheScannedMirrorAndTheIndexMergesIntoIt) {
    constexpr std::size_t kArchives = 1200;
    TempMirror mirror;
    ASSERT_TRUE(generateMirror(mirror.root(), kArchives, GetParam()));
    RepoDir scanned, generated;
    scanMirror(scanned, mirror.root().c_str());
    generateTree(generated, kArchives, GetParam());
    // Compared before the merge, because the index changes statuses in the scanned tree.
    EXPECT_EQ(describeTree(scanned), describeTree(generated));
    ASSERT_EQ(checkTree(scanned), "");

    const std::string index = generateIndexText(kArchives, GetParam());
    ASSERT_TRUE(parseIndexText(scanned, index));
    EXPECT_EQ(checkTree(scanned), "");
    std::size_t archives = 0, equal = 0, changed = 0, fresh = 0;
    forEachArchive(kArchives, GetParam(), [&](const GeneratedArchive& archive) {
        RepoDir* level = &scanned;
        // Goes down one component at a time: for a path such as a/bc, start goes 0, 2, 5 and the
        // loop ends past the length of 4.
        for (std::size_t start = 0; start <= archive.path.size();) {
            const std::size_t slash = std::min(archive.path.find('/', start), archive.path.size());
            level = findEntry(*level, archive.path.substr(start, slash - start))->subDir.get();
            start = slash + 1;
        }
        const RepoEntry* entry = findEntry(*level, archive.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->description, " " + archive.description);
        ++archives;
        equal += entry->status == EntryStatus::Equal;
        changed += entry->status == EntryStatus::Changed;
        fresh += entry->status == EntryStatus::New;
    });
    EXPECT_EQ(archives, kArchives);
    // 1200 * 3 / 4 is 900, so at least 901 archives must come out Equal.
    EXPECT_GT(equal, kArchives * 3 / 4);
    EXPECT_GT(changed, 0u);
    EXPECT_GT(fresh, 0u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, MirrorGenerator, testing::Values(MirrorLayout::Categories, MirrorLayout::Flat),
                         [](const auto& param) { return param.param == MirrorLayout::Flat ? "Flat" : "Categories"; });

}  // namespace
