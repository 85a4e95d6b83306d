// The index parser: each listed archive compared with the scanned tree, readmes kept in step.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "repository/partial_file.h"
#include "repository/repo_tree.h"
#include "tree_text.h"

namespace {

// Merges small index texts into trees and compares the outcome, rendered by describeTree, with an
// expected string. insertEntry with status Obsolete plays the part of scanned files;
// parseIndexText or parseIndex then marks the entries an index line names as Equal or Changed and
// adds unknown ones as New. Tables of cases feed the TEST_P bodies, and checkTree must return an
// empty string for a consistent tree. Further tests cover the count of merged lines, the lifetime
// of description text, signed numbers and readme names.
constexpr EntryKind kFile = EntryKind::File;

// The mirror of the worked example as the scan leaves it.
void scanWorkedExample(RepoDir& root) {
    // Obsolete is the starting state, and a file keeps it unless an index line names it, as
    // Old.lha shows. The first element spells out std::pair because the list's type can't be
    // deduced from the bare braces after it.
    for (const auto& [path, size] : {std::pair{"game/puzzle/Foo.lha", 1000}, {"game/puzzle/Foo_lha.readme", 200},
                                     {"game/puzzle/Bar.lha", 700}, {"game/puzzle/Old.lha", 300}})
        insertEntry(root, path, size, EntryStatus::Obsolete, kFile);
}

// Foo.lha matches its scanned 1000 bytes and becomes Equal, Bar.lha is listed with 800 against 700
// and becomes Changed, Baz.lha is unknown locally and becomes New. This must stay an array, not a
// pointer, since the NoFinalLineEnd case takes its sizeof.
constexpr char kWorkedIndex[] =
    "; index of the repository\n"
    "game/puzzle Foo.lha 1000 : Find the foo\n"
    "game/puzzle Bar.lha 800 : Bar game\n"
    "util/arc Baz.lha 50 :\n";

// The text after the colon keeps its leading space, and an empty one prints nothing. A readme
// follows its archive: Bar_lha.readme is New with size 0 because none was scanned, while
// Foo_lha.readme is Equal because it was there and Foo.lha did not change. Scanned directories
// stay Obsolete even when the index lists archives in them.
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

// Builds a second string instead of editing in place, so a replacement that itself holds '\n' is
// not replaced again.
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

// sizeof counts the terminating null, so minus 2 cuts that and the last '\n'. The byte order mark
// case uses strchr to drop the comment line, which puts the three bytes directly before
// "game/puzzle"; taken as part of the path, they would create a second directory and spoil the
// tree. All cases share one expected tree, so the form of the line ends may not matter.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, WorkedExample,
    testing::Values(LineEndCase{"LF", kWorkedIndex}, LineEndCase{"CRLF", replaceLineEnds(kWorkedIndex, "\r\n")},
                    LineEndCase{"CR", replaceLineEnds(kWorkedIndex, "\r")},
                    LineEndCase{"BlankLinesBetween", replaceLineEnds(kWorkedIndex, "\n\r\n\n")},
                    LineEndCase{"NoFinalLineEnd", std::string(kWorkedIndex, sizeof kWorkedIndex - 2)},
                    LineEndCase{"ByteOrderMarkBeforeTheFirstDataLine",
                                "\xEF\xBB\xBF" + std::string(std::strchr(kWorkedIndex, '\n') + 1)}),
    [](const auto& param) { return std::string(param.param.name); });

struct MergeCase {
    const char* name;
    std::vector<std::pair<std::string, QUAD>> local;  // scanned files; a path ending in '/' is a directory
    std::string index;
    std::string tree;
};

class IndexMerge : public testing::TestWithParam<MergeCase> {};

TEST_P(IndexMerge, GivesTheTree) {
    RepoDir root;
    for (const auto& [path, size] : GetParam().local) {
        // back() needs a non-empty path. The slash is just the table's marker: it is cut off
        // before the insert and carried on as the kind, so "g/sub/" goes in as the directory
        // "g/sub".
        const bool isDirectory = path.back() == '/';
        insertEntry(root, isDirectory ? path.substr(0, path.size() - 1) : path, size, EntryStatus::Obsolete,
                    isDirectory ? EntryKind::Directory : kFile);
    }
    EXPECT_TRUE(parseIndexText(root, GetParam().index));
    EXPECT_EQ(describeTree(root), GetParam().tree);
    EXPECT_EQ(checkTree(root), "");
}

// Some cases turn on a number or a spelling. 4294967396 is 2^32 + 100, so a size cut to 32 bits
// would equal the local 100 and give Equal instead of Changed. A repeated line for a new archive
// ends as Equal because the second finds the entry the first made, with the same size. The readme
// takes the index spelling, so Foo.lha matched to FOO.LHA gets Foo_lha.readme. Case folding
// applies to scanned entries; two spellings that just the index names stay two entries.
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
                  "g/ 0 New\n  A.lha 1 New \" a\"\n  A_lha.readme 0 New\n  B.lha 2 New \" be\"\n  B_lha.readme 0 New\n"},
        MergeCase{"SizesBeyond32BitsCompareWhole",
                  {{"g/A.lha", 100}, {"g/B.lha", 4200000000}},
                  "g A.lha 4294967396 :\ng B.lha 4200000000 :\ng C.lha 9223372036854775807 :\n",
                  "g/ 0 Obsolete\n  A.lha 4294967396 Changed\n  A_lha.readme 0 New\n  B.lha 4200000000 Equal\n"
                  "  B_lha.readme 0 New\n  C.lha 9223372036854775807 New\n  C_lha.readme 0 New\n"},
        MergeCase{"ExactNameWinsOverAnotherCase",
                  {{"g/Foo.lha", 3}, {"g/foo.lha", 5}, {"g/foo_lha.readme", 1}},
                  "g foo.lha 5 :\n",
                  "g/ 0 Obsolete\n  Foo.lha 3 Obsolete\n  foo.lha 5 Equal\n  foo_lha.readme 1 Equal\n"},
        MergeCase{"OtherCaseFindsTheFirstVariantInListOrder",
                  {{"g/Foo.lha", 3}, {"g/foo.lha", 5}},
                  "g FOO.lha 3 :\n",
                  "g/ 0 Obsolete\n  FOO_lha.readme 0 New\n  Foo.lha 3 Equal\n  foo.lha 5 Obsolete\n"},
        MergeCase{"CaseVariantsThatOnlyTheIndexNamesEachGetTheirOwnEntry", {},
                  "g Foo.lha 18 : upper\ng foo.lha 20 : lower\n",
                  "g/ 0 New\n  Foo.lha 18 New \" upper\"\n  Foo_lha.readme 0 New\n  foo.lha 20 New \" lower\"\n"
                  "  foo_lha.readme 0 New\n"},
        MergeCase{"DirectoriesThatOnlyTheIndexNamesKeepTheirSpelling", {}, "g A 1 :\nG B 2 :\ng C 3 :\n",
                  "G/ 0 New\n  B 2 New\n  B_.readme 0 New\ng/ 0 New\n  A 1 New\n  A_.readme 0 New\n  C 3 New\n  C_.readme 0 New\n"},
        MergeCase{"CaseVariantsBesideADirectoryOfTheirNameEachGetTheirOwnEntry",
                  {{"g/foo.lha/", 0}},
                  "g Foo.lha 1 :\ng foo.lha 2 :\n",
                  "g/ 0 Obsolete\n  foo.lha/ 0 Obsolete\n  Foo.lha 1 New\n  Foo_lha.readme 0 New\n  foo.lha 2 New\n"
                  "  foo_lha.readme 0 New\n"},
        MergeCase{"ExactDirectoryWinsInThePath",
                  {{"Game/", 0}, {"game/", 0}, {"Game/a", 1}, {"game/b", 2}},
                  "game b 2 :\nGAME c 3 :\n",
                  "Game/ 0 Obsolete\n  a 1 Obsolete\n  c 3 New\n  c_.readme 0 New\ngame/ 0 Obsolete\n  b 2 Equal\n  b_.readme 0 New\n"},
        MergeCase{"ArchiveShadowedByADirectoryIsAnArchive",
                  {{"g/x.lha/inside", 7}},
                  "g x.lha 4 : shadowed\n",
                  "g/ 0 Obsolete\n  x.lha/ 0 Obsolete\n    inside 7 Obsolete\n  x.lha 4 New \" shadowed\"\n  x_lha.readme 0 New\n"},
        MergeCase{"ReadmeShadowedByADirectoryGetsItsOwnEntry",
                  {{"g/x.lha", 4}, {"g/x_lha.readme/", 0}},
                  "g x.lha 4 :\n",
                  "g/ 0 Obsolete\n  x_lha.readme/ 0 Obsolete\n  x.lha 4 Equal\n  x_lha.readme 0 New\n"},
        MergeCase{"NewArchivesInAnyOrderTakeTheirPlacesAmongTheLocalFiles",
                  {{"g/b.lha", 1}, {"g/d.lha", 2}, {"g/sub/", 0}},
                  "g e.lha 1 :\ng a.lha 1 : a\ng c.lha 1 :\ng b.lha 1 :\ng a.lha 1 :\n",
                  "g/ 0 Obsolete\n  sub/ 0 Obsolete\n  a.lha 1 Equal \" a\"\n  a_lha.readme 0 Equal\n  b.lha 1 Equal\n"
                  "  b_lha.readme 0 New\n  c.lha 1 New\n  c_lha.readme 0 New\n  d.lha 2 Obsolete\n  e.lha 1 New\n"
                  "  e_lha.readme 0 New\n"},
        MergeCase{"AReadmeTheIndexListsAsAnArchiveIsOneEntry", {},
                  "g A.lha 1 :\ng A_lha.readme 7 : r\n",
                  "g/ 0 New\n  A.lha 1 New\n  A_lha.readme 7 Changed \" r\"\n  A_lha_readme.readme 0 New\n"},
        MergeCase{"NamesAndPathsUpToTheLimits", {},
                  std::string(255, 'd') + " " + std::string(255, 'n') + " 1 :\n",
                  std::string(255, 'd') + "/ 0 New\n  " + std::string(255, 'n') + " 1 New\n  " + std::string(255, 'n') +
                      "_.readme 0 New\n"}),
    [](const auto& param) { return std::string(param.param.name); });

// A path of components of 8 bytes joined by '/', exactly length bytes long.
std::string longPath(std::size_t length) {
    std::string path;
    while (path.size() < length) path += (path.empty() ? "" : "/") + std::string(8, 'p');
    // The loop grows the path by a slash and a component at a time, to 8, 17, 26 and so on, and
    // can overshoot by up to 8 bytes. For 4095 it goes from 4094 to 4103, and the surplus is cut
    // here.
    path.resize(length);
    // For 4095 the cut falls right behind a slash, which becomes a ninth 'p' of the last
    // component. Left in place, it would give path + "/" a double slash, a form the merge skips.
    if (path.back() == '/') path.back() = 'p';
    return path;
}

// Lines whose path or name could lead outside the mirror directory, or that no file system can
// hold, leave no trace.
class UnsafeLine : public testing::TestWithParam<std::string> {};

TEST_P(UnsafeLine, IsSkipped) {
    RepoDir root;
    insertEntry(root, "game/A.lha", 1, EntryStatus::Obsolete, kFile);
    // Taken before the parse, so the comparison also catches a directory or readme that was
    // created for a line refused later on.
    const std::string before = describeTree(root);
    EXPECT_TRUE(parseIndexText(root, GetParam() + "\n"));
    EXPECT_EQ(describeTree(root), before);
}

// Strings with a null byte inside state their length, 14 and 17, because construction from a C
// string would stop at the null. Several cases sit one step past what is merged elsewhere:
// 256-byte names against 255, a path of 4096 bytes against 4095, and 9223372036854775808, one more
// than the largest signed 64-bit value. Dot names and partial-file names are refused as a
// directory as well as an archive.
INSTANTIATE_TEST_SUITE_P(Cases, UnsafeLine,
                         testing::Values("../up Foo.lha 1 : d", "game/../.. Foo.lha 1 : d", "game/.. Foo.lha 1 : d",
                                         "game/. Foo.lha 1 : d", ". Foo.lha 1 : d", "/abs Foo.lha 1 : d",
                                         "/ Foo.lha 1 : d", "game//x Foo.lha 1 : d", "game// Foo.lha 1 : d",
                                         "vol:game Foo.lha 1 : d", "game .. 1 : d", "game . 1 : d", "game a:b 1 : d",
                                         "game  1 : d", "game A.lha/x 1 : d", std::string("game A\0b 1 : d", 14),
                                         std::string("ga\0me A.lha 1 : d", 17), "game A.lha 9223372036854775808 : d",
                                         "game A.lha -9223372036854775808 : d", "game A.lha 99999999999999999999999 : d",
                                         "game " + std::string(256, 'n') + " 1 : d", "game/" + std::string(256, 'c') + " A.lha 1 : d",
                                         std::string(256, 'c') + "/x A.lha 1 : d",
                                         longPath(4096) + " A.lha 1 : d", longPath(4097) + "/ A.lha 1 : d",
                                         "game " + partialFileName("A.lha") + " 5 : d", "game " + partialInfoName("A.lha") + " 5 : d",
                                         "game/" + partialFileName("x") + " A.lha 1 : d", "game .hidden.lha 1 : d",
                                         "game/.cache A.lha 1 : d", ".git/objects A.lha 1 : d"));

TEST(IndexParser, PathOfTheLongestLengthIsMerged) {
    RepoDir root;
    const std::string path = longPath(4095);
    // The second line has the same path plus a trailing slash, 4096 bytes in all, and must land in
    // the same directory: that slash does not count towards the limit.
    EXPECT_TRUE(parseIndexText(root, path + " A.lha 1 :\n" + path + "/ B.lha 2 :\n"));
    const RepoDir* level = &root;
    for (std::size_t start = 0; start < path.size(); start = path.find('/', start) + 1) {
        const std::size_t slash = path.find('/', start);
        // For the last component slash is npos, and substr clips the huge count to the end of the
        // path.
        level = findEntry(*level, path.substr(start, slash - start))->subDir.get();
        // Has to leave before the loop's increment, where npos + 1 wraps to 0 and the walk would
        // start over.
        if (slash == std::string::npos) break;
    }
    EXPECT_EQ(describeTree(*level), "A.lha 1 New\nA_lha.readme 0 New\nB.lha 2 New\nB_lha.readme 0 New\n");
}

// A name of 50 MB is skipped at the cost of reading it, not of building and listing it.
TEST(IndexParser, HugeNameIsSkippedWithoutAnEntry) {
    RepoDir root;
    // 50u << 20 is 52428800 bytes. The ordinary line behind it shows that parsing resumes at the
    // next line, and it accounts for the single merged line expected below.
    const std::string text = "g " + std::string(50u << 20, 'n') + " 1 : huge\ng A.lha 1 : a\n";
    std::size_t merged = 0;
    EXPECT_TRUE(parseIndex(text.data(), text.size(), root, &merged));
    EXPECT_EQ(merged, 1u);
    EXPECT_EQ(describeTree(root), "g/ 0 New\n  A.lha 1 New \" a\"\n  A_lha.readme 0 New\n");
}

struct CountCase {
    const char* name;
    std::string text;
    std::size_t merged;
};

class MergedLines : public testing::TestWithParam<CountCase> {};

TEST_P(MergedLines, CountOnlyWellFormedDataLines) {
    RepoDir root;
    // Preset to a number no case expects, so a parse that left the counter untouched would fail
    // even where 0 is right.
    std::size_t merged = 99;
    EXPECT_TRUE(parseIndex(GetParam().text.data(), GetParam().text.size(), root, &merged));
    EXPECT_EQ(merged, GetParam().merged);
}

// The count is stricter than the merge. A line such as "g A.lha 1 no colon" still gives an entry
// in the IndexMerge cases, yet counts 0 here: a counted line needs digits in its size and a colon
// set apart from it. Lines are counted, not entries, so two lines for the same A.lha give 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergedLines,
    testing::Values(CountCase{"WorkedExample", kWorkedIndex, 3}, CountCase{"Empty", "", 0},
                    CountCase{"OnlyComments", "; a\n;b\n\n", 0},
                    CountCase{"WebPage",
                              "<!DOCTYPE html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\"><title>Sign in</title>\n"
                              "<meta name=\"viewport\" content=\"width=device-width\">\n<style>body { color: red; }</style>\n"
                              "<a href=\"x\" class=\"y\" style=\"a:b\">Log in: here</a>\n</html>\n",
                              0},
                    CountCase{"SizeWithoutDigits", "g A.lha K : x\ng B.lha : x\n", 0},
                    CountCase{"NoColonAfterTheSize", "g A.lha 1 no colon\ng B.lha 1\ng C.lha 1: x\n", 0},
                    CountCase{"SkippedLinesDoNotCount", "../x A.lha 1 : x\ng A.lha 99999999999999999999 : x\ng B.lha 2 : b\n", 1},
                    CountCase{"TrailingLettersAndDuplicatesCount", "g A.lha 12K : x\ng A.lha 12K : again\n", 2}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(IndexParser, LongLinesAndDeepPathsAreMerged) {
    RepoDir root;
    std::string path;
    for (int depth = 0; depth < 50; ++depth) path += "level" + std::to_string(depth) + "/";
    const std::string description(5000, 'd');
    // No line end follows, so the description runs to the end of the text; with no space after the
    // colon it begins at the first 'd'.
    EXPECT_TRUE(parseIndexText(root, path + " A.lha 1 :" + description));
    const RepoDir* level = &root;
    for (int depth = 0; depth < 50; ++depth) level = findEntry(*level, "level" + std::to_string(depth))->subDir.get();
    EXPECT_EQ(findEntry(*level, "A.lha")->description, description);
    EXPECT_EQ(entryPath(*findEntry(*level, "A_lha.readme")), path + "A_lha.readme");
}

// A description viewed in the index text is the text's own bytes; a copied one outlives the text.
TEST(IndexParser, DescriptionsAreViewsIntoTheTextOnlyWhenAskedFor) {
    for (const DescriptionText mode : {DescriptionText::Copied, DescriptionText::ViewedInIndex}) {
        RepoDir root;
        // Held on the heap so the copied mode can destroy the text while the tree lives on. The
        // second line's empty description must leave the first one, and the bytes it points to, as
        // they were.
        auto text = std::make_unique<std::string>("g A.lha 1 : first\ng A.lha 1 :\ng B.lha 2 : second\n");
        EXPECT_TRUE(parseIndex(text->data(), text->size(), root, nullptr, {}, mode));
        const RepoDir& level = *findEntry(root, "g")->subDir;
        const std::string_view first = *findEntry(level, "A.lha")->description;
        // std::less orders pointers into unrelated blocks too, where a plain < has no specified
        // result; a copied description lies in such a block.
        const std::less<const char*> before;
        const bool inText = !before(first.data(), text->data()) && before(first.data(), text->data() + text->size());
        EXPECT_EQ(inText, mode == DescriptionText::ViewedInIndex);
        // Freed before the descriptions are read, so copied bytes have to belong to the tree. In
        // the viewed mode the text must outlast the last read of a description.
        if (mode == DescriptionText::Copied) text.reset();
        EXPECT_EQ(first, " first");
        EXPECT_EQ(findEntry(level, "B.lha")->description, " second");
        EXPECT_EQ(checkTree(root), "");
    }
}

struct NumberCase {
    const char* text;
    QUAD value;
    bool fits = true;
};

class SignedNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(SignedNumber, Reads) {
    // Starts as the opposite of the expected answer, so the test fails unless the function writes
    // the flag.
    bool fits = !GetParam().fits;
    EXPECT_EQ(parseSignedNumber(GetParam().text, &fits), GetParam().value);
    EXPECT_EQ(fits, GetParam().fits);
    EXPECT_EQ(parseSignedNumber(GetParam().text), GetParam().value);
}

// Reading stops at the first character after the number that is no digit, so "12K" is 12 and "1 2"
// is 1. Two minus signs cancel out, while a plus is not accepted and gives 0. 18446744073709551617
// is 2^64 + 1, which wrapped arithmetic would read as 1; it must give 0 and report that it does
// not fit.
INSTANTIATE_TEST_SUITE_P(Cases, SignedNumber,
                         testing::Values(NumberCase{"1000", 1000}, NumberCase{"12K", 12}, NumberCase{"", 0},
                                         NumberCase{" \t 7", 7}, NumberCase{"-5", -5}, NumberCase{"--5", 5},
                                         NumberCase{"+3", 0}, NumberCase{"2147483648", 2147483648LL},
                                         NumberCase{"4294967396", 4294967396LL}, NumberCase{"4200000000", 4200000000LL},
                                         NumberCase{"9223372036854775807", 9223372036854775807LL},
                                         NumberCase{"-9223372036854775807", -9223372036854775807LL},
                                         NumberCase{"9223372036854775808", 0, false},
                                         NumberCase{"18446744073709551617", 0, false}, NumberCase{"1 2", 1}));

struct ReadmeCase {
    const char* name;
    const char* readme;
};

class ReadmeName : public testing::TestWithParam<ReadmeCase> {};

TEST_P(ReadmeName, IsDerivedFromTheLastDot) { EXPECT_EQ(readmeName(GetParam().name), GetParam().readme); }

// The last dot turns into an underscore and ".readme" follows, so earlier dots survive. A name
// without a dot gets the underscore at its end, and so does the empty name.
INSTANTIATE_TEST_SUITE_P(Cases, ReadmeName,
                         testing::Values(ReadmeCase{"game.lha", "game_lha.readme"}, ReadmeCase{"a.b.c", "a.b_c.readme"},
                                         ReadmeCase{"noext", "noext_.readme"}, ReadmeCase{".hidden", "_hidden.readme"},
                                         ReadmeCase{"", "_.readme"}));

// Every input the fuzzer once found troublesome, merged into a small scanned tree.
TEST(IndexRegressions, EveryKeptInputParsesIntoAConsistentTree) {
    // Counts the files, so that an empty directory fails at the end instead of passing with
    // nothing tested.
    int replayed = 0;
    for (const auto& file : std::filesystem::directory_iterator(RAVEL_INDEX_REGRESSIONS)) {
        // Binary mode keeps CR bytes as stored, where text mode may translate line ends on some
        // platforms.
        std::ifstream in(file.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        RepoDir root;
        scanWorkedExample(root);
        EXPECT_TRUE(parseIndexText(root, text)) << file.path();
        // No particular tree is expected, just a completed parse and an intact structure, so
        // another input can be added without writing a result for it.
        EXPECT_EQ(checkTree(root), "") << file.path();
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

}  // namespace
