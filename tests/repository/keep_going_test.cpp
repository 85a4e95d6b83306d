// The keep-going callback of the scan and the merge: when it is asked, and what a stop leaves.
#include <gtest/gtest.h>

#include <string>

#include "repository/repo_tree.h"
#include "temp_mirror.h"

namespace {

std::size_t countFiles(const RepoDir& level) {
    std::size_t files = 0;
    for (const RepoEntry* entry = level.first; entry; entry = entry->next)
        files += entry->kind == EntryKind::File ? 1 : (entry->subDir ? countFiles(*entry->subDir) : 0);
    return files;
}

// A callback that counts its calls and says stop at the call number stopAt (0: never).
struct Asker {
    int calls = 0;
    int stopAt = 0;
    KeepGoing callback() {
        return [this] { return ++calls != stopAt; };
    }
};

constexpr int kFiles = 2 * static_cast<int>(KEEP_GOING_EVERY) + 10;

class KeepGoingTest : public testing::Test {
protected:
    TempMirror mirror;
    std::string index;

    void SetUp() override {
        for (int number = 0; number < kFiles; ++number) {
            const std::string name = "f" + std::to_string(number) + ".lha";
            mirror.writeFile("dir/" + name, 0);
            index += "dir " + name + " 0 : file\n";
        }
    }
};

TEST_F(KeepGoingTest, TheScanAsksBeforeItsFirstEntryAndEveryFewThousandAndReadsAllWhenLetGoOn) {
    RepoDir root;
    Asker asker;
    EXPECT_TRUE(scanMirror(root, (mirror.root() + "/").c_str(), asker.callback()));
    EXPECT_EQ(countFiles(root), std::size_t(kFiles));
    // Each entry read and each walk's end is a step: the directory, its files and two ends.
    const int steps = 1 + kFiles + 2;
    EXPECT_EQ(asker.calls, (steps + int(KEEP_GOING_EVERY) - 1) / int(KEEP_GOING_EVERY));
}

TEST_F(KeepGoingTest, AStoppedScanSaysSoAndAStoppedMergeEndsBeforeTheEnd) {
    struct Case {
        int stopAt;
        bool scanWhole;
    };
    for (const Case c : {Case{1, false}, Case{2, false}, Case{0, true}}) {
        RepoDir root;
        Asker asker{0, c.stopAt};
        EXPECT_EQ(scanMirror(root, (mirror.root() + "/").c_str(), asker.callback()), c.scanWhole) << c.stopAt;
        if (c.stopAt == 1) {
            EXPECT_EQ(root.first, nullptr) << "stopped before anything was read";
        }
        if (c.stopAt) {
            EXPECT_EQ(asker.calls, c.stopAt) << "not asked again once it said stop";
        }
    }
    for (const Case c : {Case{1, false}, Case{2, false}, Case{3, false}, Case{0, true}}) {
        RepoDir root;
        ASSERT_TRUE(scanMirror(root, (mirror.root() + "/").c_str()));
        Asker asker{0, c.stopAt};
        std::size_t merged = 0;
        EXPECT_EQ(parseIndex(index.data(), index.size(), root, &merged, asker.callback()), c.scanWhole) << c.stopAt;
        const std::size_t expected = c.stopAt ? std::size_t(c.stopAt - 1) * KEEP_GOING_EVERY : std::size_t(kFiles);
        EXPECT_EQ(merged, expected) << c.stopAt;
    }
}

}  // namespace
