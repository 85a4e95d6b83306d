// The preferences file: the line grammar, reading the mirror path and writing the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/dos/dos.h"
#include "platform/dos/dos_testing.h"
#include "prefs/prefs.h"
#include "temp_mirror.h"

namespace {

constexpr char kSyntaxError[] = "Syntax error in prefs file";

// PROGDIR: points at a fresh directory and the console is captured for the length of a test.
class PrefsFile : public testing::Test {
protected:
    PrefsFile() {
        dosSetAssign("PROGDIR", dir.root());
        dosCaptureConsole(true);
        dosTakeConsole();
    }
    ~PrefsFile() override { dosCaptureConsole(false); }

    void writeFile(const std::string& text) const { dir.writeText("ravelportgui.prefs", text); }
    std::string fileText() const { return dir.readText("ravelportgui.prefs"); }

    TempMirror dir;
};

struct ReadCase {
    const char* name;
    std::string text;
    std::optional<std::string> mirrorPath;
    std::string console = "";
    std::optional<std::string> server = std::nullopt;
};

class ReadPrefs : public PrefsFile, public testing::WithParamInterface<ReadCase> {};

TEST_P(ReadPrefs, SetsThePathAndPrints) {
    writeFile(GetParam().text);
    Prefs prefs;
    prefs.mirrorPath = "stale/";
    readPrefs(prefs);
    EXPECT_EQ(prefs.mirrorPath, GetParam().mirrorPath);
    EXPECT_EQ(prefs.server, GetParam().server);
    EXPECT_EQ(dosTakeConsole(), GetParam().console);
}

const std::string kNoKeyLong(700, 'x');
const std::string kPadTo599 = std::string(599 - std::string("RAVELPORTPATH=/m/").size(), ' ');

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadPrefs,
    testing::Values(
        ReadCase{"BlanksAroundKeyAndValue", "  RavelportPath =  Work:ravelport  \n", "Work:ravelport/"},
        ReadCase{"VolumeKeepsItsColon", "RAVELPORTPATH=Work:\n", "Work:"},
        ReadCase{"SlashIsKept", "RAVELPORTPATH=Work:mirror/\n", "Work:mirror/"},
        ReadCase{"InnerBlanksAreKept", "RAVELPORTPATH=Work:my mirror\n", "Work:my mirror/"},
        ReadCase{"CarriageReturnBeforeLineFeed", "RAVELPORTPATH=Work:x\r\n", "Work:x/"},
        ReadCase{"LastLineWithoutLineEnd", "RAVELPORTPATH=/home/m", "/home/m/"},
        ReadCase{"CommentsAreSilent", "; anything\n   ;x\ncomment=x\nCOMMENT = x\n", std::nullopt},
        ReadCase{"UnknownKeysPrintRunTogether", "foo=bar\nRAVELPORTPATH=A:\nbaz = 1\n", "A:",
                 std::string(kSyntaxError) + kSyntaxError},
        ReadCase{"LinesWithoutKeyAreSilent", "RAVELPORTPATH\n\n=x\n   \n", std::nullopt},
        ReadCase{"EqualsFirstBelongsToTheKey", "=a=b\n", std::nullopt, kSyntaxError},
        ReadCase{"LastPathLineWins", "RAVELPORTPATH=A:\nravelportpath=B:\n", "B:"},
        ReadCase{"EmptyValueSetsNothing", "RAVELPORTPATH=A:\nRAVELPORTPATH=  \t\nRAVELPORTPATH=\n", "A:"},
        ReadCase{"KeyTooLongForItsBuffer", std::string(100, 'k') + "=x\nRAVELPORTPATH=A:\n", "A:", kSyntaxError},
        ReadCase{"ValueTooLongForItsBuffer", "RAVELPORTPATH=A:\nRAVELPORTPATH=/" + std::string(499, 'v') + "\n", "A:",
                 kSyntaxError},
        ReadCase{"LongestValueFits", "RAVELPORTPATH=/" + std::string(498, 'v') + "\n", "/" + std::string(498, 'v') + "/"},
        ReadCase{"LineOf599CharactersFits", "RAVELPORTPATH=/m/" + kPadTo599 + "\n", "/m/"},
        ReadCase{"LineOf599CharactersWithCarriageReturnFits", "RAVELPORTPATH=/m/" + kPadTo599 + "\r\n", "/m/"},
        ReadCase{"LongerLineSetsNothingAndPrintsOnce", "RAVELPORTPATH=/m/" + kPadTo599 + " \nRAVELPORTPATH=" + kNoKeyLong + "\n",
                 std::nullopt, std::string(kSyntaxError) + kSyntaxError},
        ReadCase{"RestOfALongLineIsNoSetting", kNoKeyLong + "RAVELPORTPATH=/evil/\n" + "; " + kNoKeyLong + "RAVELPORTPATH=/evil/\n",
                 std::nullopt, kSyntaxError},
        ReadCase{"KeyBeyondTheFirstPieceIsTooLong", std::string(599, ' ') + "RAVELPORTPATH=/evil/\nRAVELPORTPATH=A:\n", "A:",
                 kSyntaxError},
        ReadCase{"LongLinesWithoutKeyAreSilent", kNoKeyLong + "\n" + std::string(599, ' ') + "=x\n" + kNoKeyLong + "\rk=v\n",
                 std::nullopt},
        ReadCase{"NulEndsTheLineText", std::string("RAVELPORTPATH=/a/\0junk\n", 23), "/a/"},
        ReadCase{"NulCannotHideTheRestOfALongLine", std::string("\0", 1) + kNoKeyLong + "RAVELPORTPATH=/evil/\n", std::nullopt},
        ReadCase{"ServerIsAKnownKey", "RavelportServer = example.org:8080 \nRAVELPORTPATH=A:\n", "A:", "",
                 "example.org:8080"},
        ReadCase{"EmptyServerSetsNothing", "RAVELPORTSERVER=\n", std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(PrefsFile, MissingFileLeavesThePathUnsetSilently) {
    Prefs prefs;
    prefs.mirrorPath = "stale/";
    readPrefs(prefs);
    EXPECT_FALSE(prefs.mirrorPath);
    EXPECT_EQ(dosTakeConsole(), "");
}

struct WriteCase {
    const char* name;
    std::optional<std::string> mirrorPath;
    std::optional<std::string> server;
    const char* text;
};

class WritePrefs : public PrefsFile, public testing::WithParamInterface<WriteCase> {};

TEST_P(WritePrefs, WritesExactlyTheseBytesAndReadsBack) {
    writeFile("old content that is longer than what replaces it, so truncation would show\n");
    Prefs prefs;
    prefs.mirrorPath = GetParam().mirrorPath;
    prefs.server = GetParam().server;
    writePrefs(prefs);
    EXPECT_EQ(fileText(), GetParam().text);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.root()), {}), 1) << "no temporary file is left";
    Prefs read;
    readPrefs(read);
    EXPECT_EQ(read.mirrorPath, prefs.mirrorPath);
    EXPECT_EQ(read.server, prefs.server);
    EXPECT_EQ(dosTakeConsole(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WritePrefs,
    testing::Values(WriteCase{"NoPath", std::nullopt, std::nullopt, "; RavelportGUI\n; Preferences file\n\n"},
                    WriteCase{"Path", "Work:ravelport/", std::nullopt,
                              "; RavelportGUI\n; Preferences file\n\nRAVELPORTPATH=Work:ravelport/\n"},
                    WriteCase{"PathAndServer", "/home/me/mirror/", "127.0.0.1:8408",
                              "; RavelportGUI\n; Preferences file\n\nRAVELPORTPATH=/home/me/mirror/\n"
                              "RAVELPORTSERVER=127.0.0.1:8408\n"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(PrefsFile, FailedWriteLeavesTheOldFileWholeAndSilent) {
    writeFile("RAVELPORTPATH=Old:\n");
    dir.makeDir("ravelportgui.prefs.new");  // the temporary file cannot be created
    Prefs prefs;
    prefs.mirrorPath = "New:";
    writePrefs(prefs);
    EXPECT_EQ(fileText(), "RAVELPORTPATH=Old:\n");
    EXPECT_EQ(dosTakeConsole(), "");
    dosSetAssign("PROGDIR", dir.path("missing"));
    writePrefs(prefs);
    EXPECT_FALSE(std::filesystem::exists(dir.path("missing")));
}

TEST_F(PrefsFile, RefusedRenameLeavesNoTemporaryFile) {
    dir.writeFile("ravelportgui.prefs/keep", 1);  // a file cannot replace a directory that holds something
    Prefs prefs;
    prefs.mirrorPath = "New:";
    writePrefs(prefs);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path("ravelportgui.prefs")));
    EXPECT_FALSE(std::filesystem::exists(dir.path("ravelportgui.prefs.new")));
    EXPECT_EQ(dosTakeConsole(), "");
}

struct LineCase {
    const char* line;
    bool fits;
    const char* key;
    const char* value;
};

class PrefsLine : public testing::TestWithParam<LineCase> {};

TEST_P(PrefsLine, SplitsIntoKeyAndValue) {
    std::string key = "junk", value = "junk";
    EXPECT_EQ(parsePrefsLine(GetParam().line, key, value), GetParam().fits);
    EXPECT_EQ(key, GetParam().key);
    EXPECT_EQ(value, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrefsLine,
                         testing::Values(LineCase{"\t key \t=\t a b \t\r\n", true, "key", "a b"},
                                         LineCase{" ;x=y", true, "comment", ""}, LineCase{"=a=b", true, "=a", "b"},
                                         LineCase{"=x", true, "", ""}, LineCase{"key", true, "", ""},
                                         LineCase{"key\n=x", true, "", ""}, LineCase{"k=", true, "k", ""},
                                         LineCase{"k = v\rjunk", true, "k", "v"}, LineCase{"", true, "", ""}));

TEST(PrefsLineLimits, KeyAndValueLongerThanTheirBuffersAreRefused) {
    std::string key, value;
    EXPECT_TRUE(parsePrefsLine(std::string(99, 'k') + "=" + std::string(499, 'v'), key, value));
    EXPECT_EQ(key.size(), 99u);
    EXPECT_EQ(value.size(), 499u);
    EXPECT_FALSE(parsePrefsLine(std::string(100, 'k') + "=v", key, value));
    EXPECT_EQ(key, "");
    EXPECT_FALSE(parsePrefsLine("k=" + std::string(500, 'v'), key, value));
    EXPECT_EQ(value, "");
}

struct NormaliseCase {
    const char* path;
    const char* normalised;
};

class NormaliseDirPath : public testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseDirPath, EndsInColonOrSlash) { EXPECT_EQ(normaliseDirPath(GetParam().path), GetParam().normalised); }

INSTANTIATE_TEST_SUITE_P(Cases, NormaliseDirPath,
                         testing::Values(NormaliseCase{"Work:", "Work:"}, NormaliseCase{"Work:a/", "Work:a/"},
                                         NormaliseCase{"Work:a", "Work:a/"}, NormaliseCase{"/home/m", "/home/m/"}));

// Every input the fuzzer once found troublesome, read as a whole prefs file.
TEST_F(PrefsFile, EveryKeptInputGivesASoundSetting) {
    int replayed = 0;
    for (const auto& file : std::filesystem::directory_iterator(RAVEL_PREFS_REGRESSIONS)) {
        std::ifstream in(file.path(), std::ios::binary);
        writeFile({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
        Prefs prefs;
        readPrefs(prefs);
        if (prefs.mirrorPath) {
            EXPECT_FALSE(prefs.mirrorPath->empty()) << file.path();
            EXPECT_TRUE(prefs.mirrorPath->back() == ':' || prefs.mirrorPath->back() == '/') << file.path();
            EXPECT_LT(prefs.mirrorPath->size(), kPrefsValueBufferSize + 1) << file.path();
        }
        ++replayed;
    }
    dosTakeConsole();
    EXPECT_GT(replayed, 0);
}

}  // namespace
