// The index parser: each listed archive compared with the scanned tree, readmes kept in step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "repository/repo_tree.h"
#include "tree_text.h"

namespace {

constexpr EntryKind kFile = EntryKind::File;

// The mirror of the worked example as the scan leaves it.
void scanWorkedExample(RepoDir& root) {
    for (const auto& [path, size] : {std::pair{"game/puzzle/Foo.lha", 1000}, {"game/puzzle/Foo_lha.readme", 200},
                                     {"game/puzzle/Bar.lha", 700}, {"game/puzzle/Old.lha", 300}})
        insertEntry(root, path, size, EntryStatus::Obsolete, kFile);
}

constexpr char kWorkedIndex[] =
    "; index of the repository\n"
    "game/puzzle Foo.lha 1000 : Find the foo\n"
    "game/puzzle Bar.lha 800 : Bar game\n"
    "util/arc Baz.lha 50 :\n";

constexpr char kWorkedTree[] =
    "game/ 0 Obsolete\n"
    "  puzzle/ 0 Obsolete\n"
    "    Bar.lha 800 Changed \" Bar game\"\n"
    "    Bar_lha.readme 0 New\n"
    "    Foo.lha 1000 Equal \" Find the foo\"\n"
    "    Foo_lha.readme 200 Equal\n"
    "    Old.lha 300 Obsolete\n"
    "util/ 0 New\n"
    "  arc/ 0 New\n"
    "    Baz.lha 50 New\n"
    "    Baz_lha.readme 0 New\n";

std::string replaceLineEnds(std::string text, const std::string& lineEnd) {
    std::string result;
    for (char c : text) result += c == '\n' ? lineEnd : std::string(1, c);
    return result;
}

struct LineEndCase {
    const char* name;
    std::string text;
};

class WorkedExample : public testing::TestWithParam<LineEndCase> {};

TEST_P(WorkedExample, GivesTheDocumentedTree) {
    RepoDir root;
    scanWorkedExample(root);
    EXPECT_TRUE(parseIndexText(root, GetParam().text));
    EXPECT_EQ(describeTree(root), kWorkedTree);
    EXPECT_EQ(checkTree(root), "");
}

INSTANTIATE_TEST_SUITE_P(
    LineEnds, WorkedExample,
    testing::Values(LineEndCase{"LF", kWorkedIndex}, LineEndCase{"CRLF", replaceLineEnds(kWorkedIndex, "\r\n")},
                    LineEndCase{"CR", replaceLineEnds(kWorkedIndex, "\r")},
                    LineEndCase{"BlankLinesBetween", replaceLineEnds(kWorkedIndex, "\n\r\n\n")},
                    LineEndCase{"NoFinalLineEnd", std::string(kWorkedIndex, sizeof kWorkedIndex - 2)}),
    [](const auto& param) { return std::string(param.param.name); });

struct MergeCase {
    const char* name;
    std::vector<std::pair<const char*, LONG>> local;  // scanned files
    const char* index;
    const char* tree;
};

class IndexMerge : public testing::TestWithParam<MergeCase> {};

TEST_P(IndexMerge, GivesTheTree) {
    RepoDir root;
    for (const auto& [path, size] : GetParam().local) insertEntry(root, path, size, EntryStatus::Obsolete, kFile);
    EXPECT_TRUE(parseIndexText(root, GetParam().index));
    EXPECT_EQ(describeTree(root), GetParam().tree);
    EXPECT_EQ(checkTree(root), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexMerge,
    testing::Values(
        MergeCase{"OnlyCommentsAndLineEnds", {{"a.lha", 3}}, "; one\n\r\n;two\r\r\n\n;", "a.lha 3 Obsolete\n"},
        MergeCase{"LeadingSpaceMeansRootLevel", {}, " Top.lha 5 : top\n",
                  "Top.lha 5 New \" top\"\nTop_lha.readme 0 New\n"},
        MergeCase{"ReadmeOfNewArchiveBecomesChanged",
                  {{"g/A_lha.readme", 9}},
                  "g A.lha 4 : a\n",
                  "g/ 0 Obsolete\n  A.lha 4 New \" a\"\n  A_lha.readme 9 Changed\n"},
        MergeCase{"ChangedArchiveTakesTheIndexSize",
                  {{"g/A.lha", 4}, {"g/A_lha.readme", 9}},
                  "g A.lha 5 :\n",
                  "g/ 0 Obsolete\n  A.lha 5 Changed\n  A_lha.readme 9 Changed\n"},
        MergeCase{"UnlistedArchiveAndReadmeStayObsolete",
                  {{"g/Old.lha", 4}, {"g/Old_lha.readme", 9}},
                  "g New.lha 1 : n\n",
                  "g/ 0 Obsolete\n  New.lha 1 New \" n\"\n  New_lha.readme 0 New\n  Old.lha 4 Obsolete\n"
                  "  Old_lha.readme 9 Obsolete\n"},
        MergeCase{"ColonsInTheDescriptionAfterTheFirst", {}, "g A 1 x: a: b:c\n",
                  "g/ 0 New\n  A 1 New \" a: b:c\"\n  A_.readme 0 New\n"},
        MergeCase{"ZeroSizeMatchesAnEmptyFileAndTrailingLettersAreIgnored",
                  {{"g/empty.lha", 0}, {"g/k.lha", 12}},
                  "g empty.lha 0 :\ng k.lha 12K :\n",
                  "g/ 0 Obsolete\n  empty.lha 0 Equal\n  empty_lha.readme 0 New\n  k.lha 12 Equal\n  k_lha.readme 0 New\n"},
        MergeCase{"NamesAreMatchedWithCaseFoldedAndKeepTheirSpelling",
                  {{"Game/FOO.LHA", 3}},
                  "game Foo.lha 3 : f\n",
                  "Game/ 0 Obsolete\n  FOO.LHA 3 Equal \" f\"\n  Foo_lha.readme 0 New\n"},
        MergeCase{"LaterLineReplacesTheDescriptionOnlyWhenItHasOne", {},
                  "g A 1 : first\ng A 1 :\ng B 1 : b\ng B 1 : second\n",
                  "g/ 0 New\n  A 1 Equal \" first\"\n  A_.readme 0 Equal\n  B 1 Equal \" second\"\n  B_.readme 0 Equal\n"},
        MergeCase{"TrailingSlashOfThePathIsAllowed", {}, "game/puzzle/ Foo.lha 1 :\n",
                  "game/ 0 New\n  puzzle/ 0 New\n    Foo.lha 1 New\n    Foo_lha.readme 0 New\n"},
        MergeCase{"TabsBelongToTheNameButNotToTheSize", {}, "g\tx A\tb \t7 : d\n",
                  "g\tx/ 0 New\n  A\tb 7 New \" d\"\n  A\tb_.readme 0 New\n"},
        MergeCase{"LineWithoutColonHasNoDescriptionAndKeepsTheNext", {},
                  "g A.lha 1 no colon here\ng B.lha 2 : bee\n",
                  "g/ 0 New\n  A.lha 1 New\n  A_lha.readme 0 New\n  B.lha 2 New \" bee\"\n  B_lha.readme 0 New\n"},
        MergeCase{"ColonRightAfterTheSizeBelongsToTheSizeField", {}, "g A.lha 10: x\n",
                  "g/ 0 New\n  A.lha 10 New\n  A_lha.readme 0 New\n"},
        MergeCase{"LinesEndingBeforeTheirSizeFieldAreSkipped", {},
                  "g A.lha\ng\nlonely\ng B.lha 3 : b\n",
                  "g/ 0 New\n  B.lha 3 New \" b\"\n  B_lha.readme 0 New\n"},
        MergeCase{"IncompleteLastLineIsParsed", {}, "g A.lha 1 : a\ng B.lha 2 : be",
                  "g/ 0 New\n  A.lha 1 New \" a\"\n  A_lha.readme 0 New\n  B.lha 2 New \" be\"\n  B_lha.readme 0 New\n"}),
    [](const auto& param) { return std::string(param.param.name); });

// Lines whose path or name could lead outside the mirror directory leave no trace.
class UnsafeLine : public testing::TestWithParam<std::string> {};

TEST_P(UnsafeLine, IsSkipped) {
    RepoDir root;
    insertEntry(root, "game/A.lha", 1, EntryStatus::Obsolete, kFile);
    const std::string before = describeTree(root);
    EXPECT_TRUE(parseIndexText(root, GetParam() + "\n"));
    EXPECT_EQ(describeTree(root), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnsafeLine,
                         testing::Values("../up Foo.lha 1 : d", "game/../.. Foo.lha 1 : d", "game/.. Foo.lha 1 : d",
                                         "game/. Foo.lha 1 : d", ". Foo.lha 1 : d", "/abs Foo.lha 1 : d",
                                         "/ Foo.lha 1 : d", "game//x Foo.lha 1 : d", "game// Foo.lha 1 : d",
                                         "vol:game Foo.lha 1 : d", "game .. 1 : d", "game . 1 : d", "game a:b 1 : d",
                                         "game  1 : d", "game A.lha/x 1 : d", std::string("game A\0b 1 : d", 14),
                                         std::string("ga\0me A.lha 1 : d", 17)));

TEST(IndexParser, LongLinesAndDeepPathsAreMerged) {
    RepoDir root;
    std::string path;
    for (int depth = 0; depth < 50; ++depth) path += "level" + std::to_string(depth) + "/";
    const std::string description(5000, 'd');
    EXPECT_TRUE(parseIndexText(root, path + " A.lha 1 :" + description));
    const RepoDir* level = &root;
    for (int depth = 0; depth < 50; ++depth) level = findEntry(*level, "level" + std::to_string(depth))->subDir.get();
    EXPECT_EQ(findEntry(*level, "A.lha")->description, description);
    EXPECT_EQ(entryPath(*findEntry(*level, "A_lha.readme")), path + "A_lha.readme");
}

struct NumberCase {
    const char* text;
    LONG value;
};

class SignedNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(SignedNumber, Reads) { EXPECT_EQ(parseSignedNumber(GetParam().text), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(Cases, SignedNumber,
                         testing::Values(NumberCase{"1000", 1000}, NumberCase{"12K", 12}, NumberCase{"", 0},
                                         NumberCase{" \t 7", 7}, NumberCase{"-5", -5}, NumberCase{"--5", 5},
                                         NumberCase{"+3", 0}, NumberCase{"2147483647", 2147483647},
                                         NumberCase{"2147483648", -2147483647 - 1}, NumberCase{"4294967297", 1},
                                         NumberCase{"1 2", 1}));

struct ReadmeCase {
    const char* name;
    const char* readme;
};

class ReadmeName : public testing::TestWithParam<ReadmeCase> {};

TEST_P(ReadmeName, IsDerivedFromTheLastDot) { EXPECT_EQ(readmeName(GetParam().name), GetParam().readme); }

INSTANTIATE_TEST_SUITE_P(Cases, ReadmeName,
                         testing::Values(ReadmeCase{"game.lha", "game_lha.readme"}, ReadmeCase{"a.b.c", "a.b_c.readme"},
                                         ReadmeCase{"noext", "noext_.readme"}, ReadmeCase{".hidden", "_hidden.readme"},
                                         ReadmeCase{"", "_.readme"}));

// Every input the fuzzer once found troublesome, merged into a small scanned tree.
TEST(IndexRegressions, EveryKeptInputParsesIntoAConsistentTree) {
    int replayed = 0;
    for (const auto& file : std::filesystem::directory_iterator(RAVEL_INDEX_REGRESSIONS)) {
        std::ifstream in(file.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        RepoDir root;
        scanWorkedExample(root);
        EXPECT_TRUE(parseIndexText(root, text)) << file.path();
        EXPECT_EQ(checkTree(root), "") << file.path();
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

}  // namespace
