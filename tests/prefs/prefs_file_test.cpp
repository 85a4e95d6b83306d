// The preferences file: the line grammar, reading the mirror path and writing the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "dos_test_support.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_testing.h"
#include "prefs/prefs.h"
#include "temp_mirror.h"

namespace {

// The exact line the console gets for one refused line. A case that expects it twice makes a
// std::string of the first, as two arrays cannot be added.
constexpr char kSyntaxError[] = "Syntax error in prefs file\n";

// Sets an environment variable for the length of a test and puts the old value back.
class ScopedVariable {
public:
    // The old value is copied before the variable is set, since the text getenv points at may
    // change with the next setenv. The name is kept as a pointer and must outlive the object; the
    // tests pass literals.
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        set(value);
    }
    // A variable that was unset before is unset again, not left empty. Objects nested in one test
    // undo their changes in reverse order, so one made in a test body gives back the fixture's
    // value first.
    ~ScopedVariable() { set(saved_); }
    // A copy would put the old value back a second time, possibly over a value set in between.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // No value removes the variable, which differs from an empty one: the location tests depend on
    // a variable that is really absent.
    void set(const std::optional<std::string>& value) {
        if (value)
            setenv(name_, value->c_str(), 1);
        else
            unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> saved_;
};

// PROGDIR: points at a fresh directory, the home and configuration directories lie below it,
// and the console is captured for the length of a test.
class PrefsFile : public testing::Test {
protected:
    // The members are already built here, so both variables are set before the body runs. Only
    // "home" is made; "config" stays missing, which is why tests that count the directory's
    // entries expect two, the file and home. Taking the console once drops whatever was captured
    // before this test.
    PrefsFile() {
        dosSetAssign("PROGDIR", dir.root());
        dir.makeDir("home");
        dosCaptureConsole(true);
        dosTakeConsole();
    }
    // The members go after this body, in reverse order: the two variables get their old values
    // back, then the directory object is destroyed.
    ~PrefsFile() override { dosCaptureConsole(false); }

    // Writes straight into the root that PROGDIR: names. A test that assigns PROGDIR elsewhere
    // must use the paths below dir instead.
    void writeFile(const std::string& text) const { dir.writeText("ravelportgui.prefs", text); }
    std::string fileText() const { return dir.readText("ravelportgui.prefs"); }

    // Must stay ahead of the two variables: members are initialised in the order of their
    // declaration, and both ask dir for a path.
    TempMirror dir;
    ScopedVariable home{"HOME", dir.path("home")};
    ScopedVariable config{"XDG_CONFIG_HOME", dir.path("config")};
};

// One file text and everything that reading it must give. The defaults stand for a silent console
// and unset values, so a case names just what differs, in the order of the fields; an std::nullopt
// in the middle only fills a place.
struct ReadCase {
    const char* name;
    std::string text;
    std::optional<std::string> mirrorPath;
    std::string console = "";
    std::optional<std::string> server = std::nullopt;
    std::optional<WindowBox> mainWindow = std::nullopt;
    std::optional<std::string> caFile = std::nullopt;
};

class ReadPrefs : public PrefsFile, public testing::WithParamInterface<ReadCase> {};

// The path starts as "stale/" so that a case expecting none proves that readPrefs clears the old
// value and does not merely leave it alone. The console is compared whole, so one message too many
// fails as well.
TEST_P(ReadPrefs, SetsThePathAndPrints) {
    writeFile(GetParam().text);
    Prefs prefs;
    prefs.mirrorPath = "stale/";
    readPrefs(prefs);
    EXPECT_EQ(prefs.mirrorPath, GetParam().mirrorPath);
    EXPECT_EQ(prefs.server, GetParam().server);
    EXPECT_EQ(prefs.mainWindow, GetParam().mainWindow);
    EXPECT_EQ(prefs.caFile, GetParam().caFile);
    EXPECT_EQ(dosTakeConsole(), GetParam().console);
}

// Longer than the 599 characters a line may have, and without "=", so by itself it holds no key.
const std::string kNoKeyLong(700, 'x');
// Fills a path line up to the limit: "RAVELPORTPATH=/m/" has 17 characters, which leaves 582
// blanks. One more blank makes 600, and the line is refused.
const std::string kPadTo599 = std::string(599 - std::string("RAVELPORTPATH=/m/").size(), ' ');

// The limits are tried from both sides. A slash and 498 letters are 499 characters and fit, and
// the slash added at the end comes on top; a slash and 499 letters are refused, and the path set
// before stays. An overlong line is one line: its tail must not be read as a setting, and it
// prints once if it has a key, not at all if it is a comment or has none. Texts with a NUL carry
// their length, 23 for "RAVELPORTPATH=/a/", the NUL, "junk" and the line feed.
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
        ReadCase{"UnknownKeysPrintALineEach", "foo=bar\nRAVELPORTPATH=A:\nbaz = 1\n", "A:",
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
        ReadCase{"EmptyServerSetsNothing", "RAVELPORTSERVER=\n", std::nullopt},
        ReadCase{"RootDirectoryIsNoMirror", "RAVELPORTPATH=/\n", std::nullopt},
        ReadCase{"SystemVolumeIsNoMirror", "RAVELPORTPATH=SYS:\n", std::nullopt},
        ReadCase{"WindowBox", "RavelportWindow = -20,30,640,480\n", std::nullopt, "", std::nullopt, WindowBox{-20, 30, 640, 480}},
        ReadCase{"LastWindowLineWins", "RAVELPORTWINDOW=1,2,3,4\nRAVELPORTWINDOW=5,6,7,8\n", std::nullopt, "", std::nullopt,
                 WindowBox{5, 6, 7, 8}},
        ReadCase{"MalformedWindowBoxIsNoBox", "RAVELPORTWINDOW=1,2,3,4\nRAVELPORTWINDOW=1,2,3\n", std::nullopt},
        ReadCase{"CaFileIsAKnownKey", "RavelportCaFile = /etc/mirror ca.pem \n", std::nullopt, "", std::nullopt,
                 std::nullopt, "/etc/mirror ca.pem"},
        ReadCase{"EmptyCaFileSetsNothing", "RAVELPORTCAFILE=\n", std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

// A certificate file's leading "~" is the home directory, as a shell reads it; elsewhere it is a name.
TEST_F(PrefsFile, ACaFileBeginningWithTildeIsInTheHomeDirectory) {
    // The fixture sets HOME to this directory, so "~/certs/ca.pem" must come back as this path
    // followed by "/certs/ca.pem". Only "~" alone or before a slash is replaced; "~other" and a
    // tilde further on stay as they are.
    const std::string homeDirectory = dir.path("home");
    const struct {
        const char* value;
        std::string read;
    } cases[] = {
        {"~/certs/ca.pem", homeDirectory + "/certs/ca.pem"},
        {"~", homeDirectory},
        {"~other/ca.pem", "~other/ca.pem"},
        {"/etc/~/ca.pem", "/etc/~/ca.pem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        writeFile(std::string("RAVELPORTCAFILE=") + c.value + "\n");
        Prefs prefs;
        readPrefs(prefs);
        EXPECT_EQ(prefs.caFile, c.read);
    }
}

// The directory is recognised by where the path leads, not by its spelling: with a slash at the
// end, through a symbolic link or by way of "..", it is still home, and readPrefs leaves the path
// unset.
TEST_F(PrefsFile, HomeDirectoryIsNoMirrorByAnyName) {
    dir.makeLink("home-link", dir.path("home"));
    for (const std::string& path : {dir.path("home"), dir.path("home/"), dir.path("home-link"), dir.path("home/../home")}) {
        writeFile("RAVELPORTPATH=" + path + "\n");
        Prefs prefs;
        readPrefs(prefs);
        EXPECT_FALSE(prefs.mirrorPath) << path;
    }
    // A directory inside home is allowed, even one that does not exist yet, and gets its slash at
    // the end.
    writeFile("RAVELPORTPATH=" + dir.path("home/mirror") + "\n");
    Prefs prefs;
    readPrefs(prefs);
    EXPECT_EQ(prefs.mirrorPath, dir.path("home/mirror/"));
}

// The text after "RAVELPORTWINDOW=" and the box it must give, or none if it is malformed.
struct BoxCase {
    const char* value;
    std::optional<WindowBox> box;
};

class WindowBoxValue : public PrefsFile, public testing::WithParamInterface<BoxCase> {};

// A malformed box is dropped without a word on the console, unlike an unknown key, which prints a
// syntax error.
TEST_P(WindowBoxValue, ReadsFourNumbersOrNothing) {
    writeFile(std::string("RAVELPORTWINDOW=") + GetParam().value + "\n");
    Prefs prefs;
    readPrefs(prefs);
    EXPECT_EQ(prefs.mainWindow, GetParam().box) << GetParam().value;
    EXPECT_EQ(dosTakeConsole(), "");
}

// A box is four numbers with nothing but commas between them: a blank, a plus sign, a fifth number
// or a letter behind the last one spoils it. Left and top may be negative, while width and height
// must be at least 1. Nine digits are the limit, so 999999999 is read and 1000000000 is not,
// although it would fit 32 bits.
INSTANTIATE_TEST_SUITE_P(Cases, WindowBoxValue,
                         testing::Values(BoxCase{"0,0,1,1", WindowBox{0, 0, 1, 1}},
                                         BoxCase{"-999999999,999999999,999999999,2", WindowBox{-999999999, 999999999, 999999999, 2}},
                                         BoxCase{"1,2,0,4", std::nullopt}, BoxCase{"1,2,3,-4", std::nullopt},
                                         BoxCase{"1,2,3,4,5", std::nullopt}, BoxCase{"1,2,3", std::nullopt},
                                         BoxCase{"1, 2,3,4", std::nullopt}, BoxCase{"1,2,3,4x", std::nullopt},
                                         BoxCase{"1,,3,4", std::nullopt}, BoxCase{"-,2,3,4", std::nullopt},
                                         BoxCase{"1,2,3,1000000000", std::nullopt}, BoxCase{"+1,2,3,4", std::nullopt},
                                         BoxCase{"", std::nullopt}));

// Without a file the old path is cleared as well, so settings from an earlier read do not live on.
TEST_F(PrefsFile, MissingFileLeavesThePathUnsetSilently) {
    Prefs prefs;
    prefs.mirrorPath = "stale/";
    readPrefs(prefs);
    EXPECT_FALSE(prefs.mirrorPath);
    EXPECT_EQ(dosTakeConsole(), "");
}

// The values to write and the whole file they must produce, byte for byte, when there was none
// before.
struct WriteCase {
    const char* name;
    std::optional<std::string> mirrorPath;
    std::optional<std::string> server;
    const char* text;
    std::optional<std::string> caFile = std::nullopt;
    std::optional<std::string> proxy = std::nullopt;
};

class WritePrefs : public PrefsFile, public testing::WithParamInterface<WriteCase> {};

// Writes and reads with separate objects, so what is compared at the end can only have come
// through the file. The window box is set on purpose: it must neither appear in the text nor come
// back.
TEST_P(WritePrefs, BeginsAMissingFileWithExactlyTheseBytesAndReadsBack) {
    Prefs prefs;
    prefs.mirrorPath = GetParam().mirrorPath;
    prefs.server = GetParam().server;
    prefs.caFile = GetParam().caFile;
    prefs.proxy = GetParam().proxy;
    prefs.mainWindow = WindowBox{-5, 0, 800, 600};  // the state file's, never the preferences file's
    EXPECT_TRUE(writePrefs(prefs));
    EXPECT_EQ(fileText(), GetParam().text);
    // The fixture made "home" and writePrefs the file; a temporary file left behind would be a
    // third entry.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.root()), {}), 2) << "the file and home, no temporary file";
    Prefs read;
    readPrefs(read);
    EXPECT_EQ(read.mirrorPath, prefs.mirrorPath);
    EXPECT_EQ(read.server, prefs.server);
    EXPECT_EQ(read.mainWindow, std::nullopt);
    EXPECT_EQ(read.caFile, prefs.caFile);
    EXPECT_EQ(read.proxy, prefs.proxy);
    EXPECT_EQ(dosTakeConsole(), "");
}

// A new file begins with two comment lines and a blank one, even if no value is set. The keys
// follow in a fixed order, the path before the server or the proxy and the server before the
// certificate file, and an unset value writes no line at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, WritePrefs,
    testing::Values(WriteCase{"NoPath", std::nullopt, std::nullopt, "; RavelportGUI\n; Preferences file\n\n"},
                    WriteCase{"Path", "Work:ravelport/", std::nullopt,
                              "; RavelportGUI\n; Preferences file\n\nRAVELPORTPATH=Work:ravelport/\n"},
                    WriteCase{"PathAndServer", "/home/me/mirror/", "127.0.0.1:8408",
                              "; RavelportGUI\n; Preferences file\n\nRAVELPORTPATH=/home/me/mirror/\n"
                              "RAVELPORTSERVER=127.0.0.1:8408\n"},
                    WriteCase{"CaFileIsKeptBesideTheServer", std::nullopt, "https://127.0.0.1:8443",
                              "; RavelportGUI\n; Preferences file\n\nRAVELPORTSERVER=https://127.0.0.1:8443\n"
                              "RAVELPORTCAFILE=/etc/ravelport/ca.pem\n",
                              "/etc/ravelport/ca.pem"},
                    WriteCase{"Proxy", "/m/", std::nullopt,
                              "; RavelportGUI\n; Preferences file\n\nRAVELPORTPATH=/m/\nRAVELPORTPROXY=http://127.0.0.1:3128\n",
                              std::nullopt, "http://127.0.0.1:3128"}),
    [](const auto& param) { return std::string(param.param.name); });

// A file the person wrote: comments, an unknown key, blank lines, CR LF line ends, a key in its own
// spelling with blanks around its value, a key set twice (each line gets the value written), and
// no line end at the end.
const std::string kPersonsFile =
    "; my notes\n"
    "\n"
    "  RavelportPath =  /old/mirror/  \r\n"
    "FUTUREKEY = something\n"
    "\n"
    "RAVELPORTWINDOW=1,2,3,4\n"
    "ravelportserver=first.example:80\n"
    "\tcomment = kept\n"
    "RavelportServer=first.example:80";

// A file as it stood, the values to save, and the file that must result. A value of std::nullopt
// asks for the lines of its key to go.
struct KeepCase {
    const char* name;
    std::string before;
    std::optional<std::string> mirrorPath;
    std::optional<std::string> server;
    std::optional<std::string> caFile;
    std::string after;
};

class WritePrefsInto : public PrefsFile, public testing::WithParamInterface<KeepCase> {};

// The file is read back after the comparison, since an edited line can look right and still be one
// the reader refuses, for example because it has grown too long.
TEST_P(WritePrefsInto, ReplacesOnlyTheValuesItOwns) {
    writeFile(GetParam().before);
    Prefs prefs;
    prefs.mirrorPath = GetParam().mirrorPath;
    prefs.server = GetParam().server;
    prefs.caFile = GetParam().caFile;
    EXPECT_TRUE(writePrefs(prefs));
    EXPECT_EQ(fileText(), GetParam().after);
    // The new text goes through this name on its way to the real one, so nothing may remain here
    // after a success.
    EXPECT_FALSE(std::filesystem::exists(dir.path("ravelportgui.prefs.new")));
    Prefs read;
    readPrefs(read);
    EXPECT_EQ(read.mirrorPath, prefs.mirrorPath);
    EXPECT_EQ(read.server, prefs.server);
    EXPECT_EQ(read.caFile, prefs.caFile);
}

// With the old value the line has 17 + 560 = 577 characters and is a setting. With the 102
// characters of the new value it would have 14 + 102 + 560 = 676, more than the reader's 599, so
// the writer must give up the padding.
const std::string kLongPadding(560, ' ');

// The writer changes the value alone and keeps the key's spelling, the blanks and the CR LF around
// it. If a key is set twice, both lines change. A key without a line is added at the end, after a
// line feed if the last line had none. A line of 618 characters is no setting for the reader, so
// it stays untouched and the path gets a new line. An existing but empty file does not get the
// opening comments, which belong to a missing file. What follows a NUL stays in its line.
INSTANTIATE_TEST_SUITE_P(
    Cases, WritePrefsInto,
    testing::Values(
        KeepCase{"SameValuesLeaveEveryByte", kPersonsFile, "/old/mirror/", "first.example:80", std::nullopt, kPersonsFile},
        KeepCase{"EachLineOfAKeyTakesTheValue", "RAVELPORTSERVER=a:1\n;x\nravelportserver = b:2 \n", std::nullopt, "c:3",
                 std::nullopt, "RAVELPORTSERVER=c:3\n;x\nravelportserver = c:3 \n"},
        KeepCase{"NewValuesInTheirLinesAndANewKeyAtTheEnd", kPersonsFile, "/new/", "third.example:82", "/ca.pem",
                 "; my notes\n\n  RavelportPath =  /new/  \r\nFUTUREKEY = something\n\nRAVELPORTWINDOW=1,2,3,4\n"
                 "ravelportserver=third.example:82\n\tcomment = kept\nRavelportServer=third.example:82\n"
                 "RAVELPORTCAFILE=/ca.pem\n"},
        KeepCase{"AnUnsetValueLosesItsLines", kPersonsFile, "/old/mirror/", std::nullopt, std::nullopt,
                 "; my notes\n\n  RavelportPath =  /old/mirror/  \r\nFUTUREKEY = something\n\nRAVELPORTWINDOW=1,2,3,4\n"
                 "\tcomment = kept\n"},
        KeepCase{"AnEmptyFileGainsTheKeysOnly", "", "/m/", std::nullopt, std::nullopt, "RAVELPORTPATH=/m/\n"},
        KeepCase{"CommentedKeysAreTheComments", "; RAVELPORTPATH=/commented/\n", "/m/", std::nullopt, std::nullopt,
                 "; RAVELPORTPATH=/commented/\nRAVELPORTPATH=/m/\n"},
        KeepCase{"ALineTooLongForTheReaderIsNoSettingOfIts",
                 "RAVELPORTPATH=/a/" + std::string(600, ' ') + "x\n", "/m/", std::nullopt, std::nullopt,
                 "RAVELPORTPATH=/a/" + std::string(600, ' ') + "x\nRAVELPORTPATH=/m/\n"},
        KeepCase{"AValueThatWouldMakeItsLineTooLongGetsALineOfItsOwn", "RAVELPORTPATH=/a/" + kLongPadding + "\n# end\n",
                 "/" + std::string(100, 'v') + "/", std::nullopt, std::nullopt,
                 "RAVELPORTPATH=/" + std::string(100, 'v') + "/\n# end\n"},
        KeepCase{"AValueAfterANulKeepsTheRestOfItsLine", std::string("RAVELPORTPATH=/a/\0junk\n", 23), "/m/", std::nullopt,
                 std::nullopt, std::string("RAVELPORTPATH=/m/\0junk\n", 23)}),
    [](const auto& param) { return std::string(param.param.name); });

// Only the limit is set in prefs, so the proxy's line goes: a value left unset means removal, not
// "keep what is there". To change one setting in a file, read it into the object first, as the
// next test does.
TEST_F(PrefsFile, TheRateLimitAndTheProxyAreWrittenIntoTheirLinesAndLoseThemWhenCleared) {
    writeFile("RavelportLimit = 1M\n; keep\nRAVELPORTPROXY=http://old:3128\n");
    Prefs prefs;
    prefs.rateLimit = "500K";
    EXPECT_TRUE(writePrefs(prefs));
    EXPECT_EQ(fileText(), "RavelportLimit = 500K\n; keep\n");
    Prefs read;
    readPrefs(read);
    EXPECT_EQ(read.rateLimit, "500K");
    EXPECT_EQ(read.proxy, std::nullopt);
}

// The number is kept as text, and the key is found in any case but keeps its spelling. The same
// object is read, changed and written twice, so each write starts from the file the last one left.
TEST_F(PrefsFile, TheConnectionsOfABatchAreReadAndWrittenUnderTheirKey) {
    writeFile("ravelportconnections = 8\n; keep\n");
    Prefs read;
    readPrefs(read);
    EXPECT_EQ(read.connections, "8");
    read.connections = "2";
    EXPECT_TRUE(writePrefs(read));
    EXPECT_EQ(fileText(), "ravelportconnections = 2\n; keep\n");
    read.connections.reset();
    EXPECT_TRUE(writePrefs(read));
    EXPECT_EQ(fileText(), "; keep\n");
}

// The person's lines are not lost to a file the writer cannot read whole.
TEST_F(PrefsFile, AFileThatCannotBeReadWholeIsNotReplaced) {
    // The path line takes 20 bytes and the semicolons another 1 MiB, which is more than writePrefs
    // reads whole. It must fail then, because a file rebuilt from a part would lose the rest.
    writeFile("RAVELPORTPATH=/old/\n" + std::string(1 << 20, ';'));
    Prefs prefs;
    prefs.mirrorPath = "/new/";
    EXPECT_FALSE(writePrefs(prefs));
    // Compares the 20 bytes of the first line, enough to show that "/new/" did not get in.
    EXPECT_EQ(fileText().substr(0, 20), "RAVELPORTPATH=/old/\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path("ravelportgui.prefs.new")));
}

// A directory stands at the temporary file's name, so the write fails before the real file is
// touched. The failure is told by the return value and IoErr() and not on the console.
TEST_F(PrefsFile, FailedWriteLeavesTheOldFileWholeAndSilent) {
    writeFile("RAVELPORTPATH=Old:\n");
    dir.makeDir("ravelportgui.prefs.new");  // the temporary file cannot be created
    Prefs prefs;
    prefs.mirrorPath = "New:";
    EXPECT_FALSE(writePrefs(prefs));
    // IoErr() gives the reason of the last DOS failure, so it is asked straight after the failed
    // write.
    EXPECT_EQ(prefsWriteFailureText(IoErr()), "Could not write the preferences file " + dir.path("ravelportgui.prefs") +
                                                  ": Not a file or not a directory, where the other is needed");
    EXPECT_EQ(fileText(), "RAVELPORTPATH=Old:\n");
    EXPECT_EQ(dosTakeConsole(), "");
}

// The words name the file where the person finds it on the host, and the system's reason.
TEST_F(PrefsFile, AFileThatCannotBeWrittenIsNamedByItsHostPathWithTheReason) {
    // The unprivileged user has to pass through this directory to reach the two below it.
    std::filesystem::permissions(dir.root(), std::filesystem::perms(0755));
    dir.makeDir("program");
    dir.makeDir("config");
    // Both places are closed: the program directory sends the file on to the configuration
    // directory, and there its subdirectory cannot be made. The message must name the second
    // place, the one where the write was really tried.
    std::filesystem::permissions(dir.path("program"), std::filesystem::perms(0555));
    std::filesystem::permissions(dir.path("config"), std::filesystem::perms(0555));
    dosSetAssign("PROGDIR", dir.path("program"));
    const std::string expected =
        "Could not write the preferences file " + dir.path("config/ravelportgui/ravelportgui.prefs") + ": Permission denied";
    // The answer comes back as a number: 0 if the write failed with the expected words, 1 if not,
    // and -1 if there is no user to run as, which skips the test.
    const int outcome = runUnprivileged([&] {
        Prefs prefs;
        prefs.mirrorPath = "/m/";
        return !writePrefs(prefs) && prefsWriteFailureText(IoErr()) == expected ? 0 : 1;
    });
    if (outcome == -1) GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_EQ(outcome, 0);
    // Not even the "ravelportgui" directory may be left behind by the failed attempt.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path("config")));
}

TEST_F(PrefsFile, EachLineThatCannotBeTakenIsCountedWithItsReason) {
    writeFile("; RavelportGUI\nfoo=bar\n\nRAVELPORTPATH=/m/\n" + std::string(150, 'k') + "=v\n" + std::string(650, ' ') +
              "\nCOMMENT = x\n=a=b\n");
    Prefs prefs;
    std::vector<PrefsProblem> problems;
    readPrefs(prefs, &problems);
    EXPECT_EQ(prefs.mirrorPath, "/m/");
    // Stops the test here if the count is wrong, since the lines below index the three problems.
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(prefsProblemText(problems[0]), dir.path("ravelportgui.prefs") + ", line 2: unknown setting \"foo\"");
    EXPECT_EQ(prefsProblemText(problems[1]), dir.path("ravelportgui.prefs") +
                                                 ", line 5: the name is longer than 99 or the value than 499 characters");
    EXPECT_EQ(prefsProblemText(problems[2]), dir.path("ravelportgui.prefs") + ", line 8: unknown setting \"=a\"");
    // Collecting the problems does not silence the console: one line is printed for each of the
    // three.
    EXPECT_EQ(dosTakeConsole(), "Syntax error in prefs file\nSyntax error in prefs file\nSyntax error in prefs file\n");
}

// The file's name inside the program is the DOS one, while the message for the person has the
// directory that PROGDIR: stands for. The text depends on the error number passed in, so no write
// has to fail first.
TEST_F(PrefsFile, AProgramDirectoryIsNamedByItsHostPathNotAsProgdir) {
    EXPECT_EQ(prefsFileName(), "PROGDIR:ravelportgui.prefs");
    EXPECT_EQ(prefsWriteFailureText(ERROR_DISK_FULL),
              "Could not write the preferences file " + dir.path("ravelportgui.prefs") + ": No space left on device");
}

// Each value that the reader would not give back as it was written is refused before a byte is
// written: the file keeps what it held and no temporary file is left.
TEST_F(PrefsFile, WriteRefusesWhatTheFileCannotKeep) {
    writeFile("RAVELPORTPATH=/old/\n");
    // A line end of either kind or a NUL would cut the value short, blanks at its ends would be
    // trimmed, and the last value has 500 bytes, one more than the 499 that fit. The value with a
    // NUL needs its length of 5, or it would end at "/a".
    const std::string values[] = {"/a\rb/", "/a\nb/", std::string("/a\0b/", 5), " /lead/", "/trail/ ", "/tab/\t",
                                  "/" + std::string(498, 'v') + "/"};
    for (const std::string& value : values) {
        // The rule is the value's and not the path's, so the server must be refused just the same.
        for (const bool asServer : {false, true}) {
            Prefs prefs;
            (asServer ? prefs.server : prefs.mirrorPath) = value;
            EXPECT_FALSE(writePrefs(prefs)) << value;
        }
    }
    // Had a server been accepted, the unset path would have removed this line; had a path been
    // accepted, it would have replaced it.
    EXPECT_EQ(fileText(), "RAVELPORTPATH=/old/\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.root()), {}), 2) << "only the file and home";
}

// A path that Save writes is read back byte for byte.
TEST_F(PrefsFile, OddPathsReadBackAsWritten) {
    // Each path ends in a colon or a slash already, because the reader would add one and the
    // comparison would fail. The longest has 497 letters and two slashes, exactly 499 bytes. A
    // semicolon at the start of a value and an "=" inside it mean nothing special: a comment
    // begins at the start of a line, and the key ends at the first "=" behind it.
    const std::string paths[] = {
        "/home/me/my mirror/",       "/a \t b/",         "/quotes \"x\" 'y'/", "/hash#not a comment/",
        ";semicolon first/",          "/=equals=/",        "Work:",              "Work:dir with: colon/",
        "/grüße/ミラー/",              "/" + std::string(497, 'v') + "/",         "/trailing-dot./",
    };
    for (const std::string& path : paths) {
        // What checkMirrorPath lets through must survive the write and the read, so the check
        // comes first.
        ASSERT_EQ(checkMirrorPath(path), PrefsRefusal::None) << path;
        Prefs prefs;
        prefs.mirrorPath = path;
        prefs.server = "127.0.0.1:8408";
        // The first path makes the file; the others replace the value in the line that is already
        // there.
        ASSERT_TRUE(writePrefs(prefs)) << path;
        Prefs read;
        readPrefs(read);
        EXPECT_EQ(read.mirrorPath, path);
        EXPECT_EQ(read.server, prefs.server);
    }
    EXPECT_EQ(dosTakeConsole(), "");
}

// A path, the reason for refusing it and the words shown for that reason, which are empty for a
// path that is fine.
struct RefusalCase {
    const char* name;
    std::string path;  // below the test directory when it begins with '~'
    PrefsRefusal refusal;
    const char* sentence;
};

class MirrorPathCheck : public PrefsFile, public testing::WithParamInterface<RefusalCase> {};

// Two links are made, one to home and one to the root, for the cases that reach a forbidden
// directory under another name.
TEST_P(MirrorPathCheck, RefusesWithItsSentence) {
    dir.makeLink("home-link", dir.path("home"));
    dir.makeLink("root-link", "/");
    // The tilde is only this test's mark for its own directory: "~home/" becomes
    // dir.path("home/"). It is taken off before the check, so no tilde of that kind reaches
    // checkMirrorPath.
    const std::string path = GetParam().path.starts_with("~") ? dir.path(GetParam().path.substr(1)) : GetParam().path;
    EXPECT_EQ(checkMirrorPath(path), GetParam().refusal);
    EXPECT_EQ(prefsRefusalText(checkMirrorPath(path), "path"), GetParam().sentence);
}

// A directory that does not exist is accepted. A carriage return and a NUL share one reason, as
// both end the line for the reader. A slash and 499 letters are 500 bytes, one too many. Root and
// home are refused by where the path leads, so "/tmp/../" counts as the root, and a link to home
// is refused even without a slash at its end.
INSTANTIATE_TEST_SUITE_P(
    Cases, MirrorPathCheck,
    testing::Values(
        RefusalCase{"Fine", "~home/mirror/", PrefsRefusal::None, ""},
        RefusalCase{"NotThereYet", "/no/such/place/", PrefsRefusal::None, ""},
        RefusalCase{"Empty", "", PrefsRefusal::Empty, "No directory is given for the mirror"},
        RefusalCase{"CarriageReturn", "/a\r/", PrefsRefusal::LineEnd,
                    "The path holds a line end, which the preferences file cannot keep"},
        RefusalCase{"Nul", std::string("/a\0/", 4), PrefsRefusal::LineEnd,
                    "The path holds a line end, which the preferences file cannot keep"},
        RefusalCase{"LeadingBlank", " /a/", PrefsRefusal::LeadingBlank,
                    "The path begins with a blank, which the preferences file cannot keep"},
        RefusalCase{"TrailingTab", "/a/\t", PrefsRefusal::TrailingBlank,
                    "The path ends in a blank, which the preferences file cannot keep"},
        RefusalCase{"TooLong", "/" + std::string(499, 'v'), PrefsRefusal::TooLong,
                    "The path is longer than the 499 bytes the preferences file can keep"},
        RefusalCase{"Root", "/", PrefsRefusal::RootDirectory, "The root directory cannot be the mirror directory"},
        RefusalCase{"RootByAnotherName", "/tmp/../", PrefsRefusal::RootDirectory,
                    "The root directory cannot be the mirror directory"},
        RefusalCase{"SystemVolume", "SYS:", PrefsRefusal::RootDirectory, "The root directory cannot be the mirror directory"},
        RefusalCase{"RootThroughALink", "~root-link/", PrefsRefusal::RootDirectory,
                    "The root directory cannot be the mirror directory"},
        RefusalCase{"Home", "~home/", PrefsRefusal::HomeDirectory,
                    "Your home directory itself cannot be the mirror directory; choose one inside it"},
        RefusalCase{"HomeThroughALink", "~home-link", PrefsRefusal::HomeDirectory,
                    "Your home directory itself cannot be the mirror directory; choose one inside it"}),
    [](const auto& param) { return std::string(param.param.name); });

// The second argument is the word the sentence uses for the value. An empty value passes
// checkPrefsValue, although checkMirrorPath refuses an empty path: having no server is allowed, a
// mirror without a directory is not. A value of exactly 499 bytes still passes.
TEST(PrefsRefusalText, NamesTheValue) {
    EXPECT_EQ(prefsRefusalText(checkPrefsValue("a\nb"), "server"), "The server holds a line end, which the preferences file cannot keep");
    EXPECT_EQ(checkPrefsValue(""), PrefsRefusal::None);
    EXPECT_EQ(checkPrefsValue(std::string(499, 'v')), PrefsRefusal::None);
}

// ---- Where the file lives ----------------------------------------------------------------------

TEST_F(PrefsFile, LivesBesideTheProgramWhileItsDirectoryMayBeWritten) {
    // PROGDIR: is the fixture's fresh directory here, which the test may write and which has no
    // desktop entry near it, so nothing sends the file elsewhere.
    EXPECT_EQ(prefsFileName(), "PROGDIR:ravelportgui.prefs");
}

// Shared by the preferences file and the window's state file; for the latter, config holds the
// value of XDG_STATE_HOME. A leading "/" marks a path that is placed below the test directory and
// so becomes absolute, while one without it goes into the variable as it is.
struct LocationCase {
    const char* name;
    std::optional<std::string> config;  // below the test directory
    std::optional<std::string> home;
    const char* file;                   // below the test directory
};

class PrefsLocation : public PrefsFile, public testing::WithParamInterface<LocationCase> {};

// A program directory that cannot be written (here: one that does not exist) sends the file to
// the configuration directory, which writePrefs creates.
TEST_P(PrefsLocation, FallsBackToTheConfigurationDirectory) {
    // Nothing may create this directory, which the last line of the test checks.
    dosSetAssign("PROGDIR", dir.path("missing"));
    // "/config" becomes the absolute path of "config" in the test directory, "config" stays
    // relative, and no value leaves the variable unset.
    const auto below = [&](const std::optional<std::string>& relative) {
        return relative ? std::optional<std::string>(relative->starts_with("/") ? dir.path(relative->substr(1)) : *relative)
                        : std::nullopt;
    };
    // These cover the fixture's own variables until the test ends; the fixture's values come back
    // before the fixture itself is taken down.
    ScopedVariable configVariable("XDG_CONFIG_HOME", below(GetParam().config));
    ScopedVariable homeVariable("HOME", below(GetParam().home));
    EXPECT_EQ(prefsFileName(), dir.path(GetParam().file));
    Prefs prefs;
    prefs.mirrorPath = "/m/";
    EXPECT_TRUE(writePrefs(prefs));
    // The text is that of a new file, the opening comments included, although its directories had
    // to be made first.
    EXPECT_EQ(dir.readText(GetParam().file), "; RavelportGUI\n; Preferences file\n\nRAVELPORTPATH=/m/\n");
    Prefs read;
    readPrefs(read);
    EXPECT_EQ(read.mirrorPath, "/m/");
    EXPECT_FALSE(std::filesystem::exists(dir.path("missing")));
}

// XDG_CONFIG_HOME is followed if it is an absolute path. Unset or relative, it gives way to
// ".config" in the home directory; a relative one would otherwise depend on the directory the
// program was started from. With "/new/deeper/config" several levels are missing at once, and the
// write must make them all.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrefsLocation,
    testing::Values(LocationCase{"ConfigHome", "/config", "/home", "config/ravelportgui/ravelportgui.prefs"},
                    LocationCase{"ConfigHomeUnset", std::nullopt, "/home", "home/.config/ravelportgui/ravelportgui.prefs"},
                    LocationCase{"RelativeConfigHomeIsIgnored", "config", "/home", "home/.config/ravelportgui/ravelportgui.prefs"},
                    LocationCase{"ConfigHomeIsCreated", "/new/deeper/config", "/home",
                                 "new/deeper/config/ravelportgui/ravelportgui.prefs"}),
    [](const auto& param) { return std::string(param.param.name); });

// A program directory this process may not write sends the file to the configuration directory.
// The super-user may write anywhere, so the check runs as an unprivileged user when there is one.
TEST_F(PrefsFile, ReadOnlyProgramDirectorySendsTheFileToTheConfigurationDirectory) {
    std::filesystem::permissions(dir.root(), std::filesystem::perms(0755));
    dir.makeDir("program");
    dir.makeDir("config");
    std::filesystem::permissions(dir.path("program"), std::filesystem::perms(0555));
    // Any user may write here, so the unprivileged one can make "ravelportgui" below it; only the
    // program directory refuses him.
    std::filesystem::permissions(dir.path("config"), std::filesystem::perms(0777));
    dosSetAssign("PROGDIR", dir.path("program"));
    // Name and write are checked in one run as that user, because both depend on what he may
    // write: the name must already point to the configuration directory, and the write must
    // succeed there.
    const int outcome = runUnprivileged([&] {
        Prefs prefs;
        prefs.mirrorPath = "/m/";
        return prefsFileName() == dir.path("config/ravelportgui/ravelportgui.prefs") && writePrefs(prefs) ? 0 : 1;
    });
    if (outcome == -1) GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_EQ(outcome, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.path("config/ravelportgui/ravelportgui.prefs")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path("program")));
}

// The super-user may write the bin directory of a package; the file would stay there after the package goes.
TEST_F(PrefsFile, AnInstalledProgramKeepsItsFileInTheConfigurationDirectoryWhereverItMayWrite) {
    // What marks the program as installed is the desktop entry in "share/applications" beside its
    // "bin" directory. The test may write "prefix/bin", so the entry alone must decide where the
    // file goes.
    dir.makeDir("prefix/bin");
    dir.writeText("prefix/share/applications/ravelportgui.desktop", "[Desktop Entry]\n");
    dosSetAssign("PROGDIR", dir.path("prefix/bin"));
    EXPECT_EQ(prefsFileName(), dir.path("config/ravelportgui/ravelportgui.prefs"));
    Prefs prefs;
    prefs.mirrorPath = "/m/";
    EXPECT_TRUE(writePrefs(prefs));
    EXPECT_TRUE(std::filesystem::exists(dir.path("config/ravelportgui/ravelportgui.prefs")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path("prefix/bin")));
}

// ---- The window's place ------------------------------------------------------------------------

TEST_F(PrefsFile, TheWindowPlaceRoundTripsThroughItsStateFileBesideThePreferences) {
    EXPECT_EQ(windowStateFileName(), "PROGDIR:ravelportgui.state");
    // No state file yet means no place, not a box of zeros.
    EXPECT_EQ(readWindowState(), std::nullopt);
    for (const WindowBox& box : {WindowBox{-20, 30, 640, 480}, WindowBox{0, 0, 1, 1}}) {
        // The second box is written over the file of the first, so replacing is tried as well as
        // creating.
        EXPECT_TRUE(writeWindowState(box));
        EXPECT_EQ(readWindowState(), box);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path("ravelportgui.state.new")));
    EXPECT_FALSE(std::filesystem::exists(dir.path("ravelportgui.prefs"))) << "the place is no setting";
    // Three numbers, a line without a key, an empty file and a key in small letters all give no
    // place. Unlike the keys of the preferences file, MAINWINDOW is matched in its exact case.
    for (const char* text : {"MAINWINDOW=1,2,3\n", "junk\n", "", "mainwindow=1,2,3,4\n"}) {
        dir.writeText("ravelportgui.state", text);
        EXPECT_EQ(readWindowState(), std::nullopt) << text;
    }
    // Comments, blanks around the "=" and a CR LF line end are accepted here as in the preferences
    // file.
    dir.writeText("ravelportgui.state", "; a note\nMAINWINDOW = 5,6,7,8\r\n");
    // The box stands in parentheses because the macro would otherwise split its arguments at the
    // commas inside the braces.
    EXPECT_EQ(readWindowState(), (WindowBox{5, 6, 7, 8}));
    EXPECT_EQ(dosTakeConsole(), "");
}

class StateLocation : public PrefsFile, public testing::WithParamInterface<LocationCase> {};

// An installed program keeps the place in the person's state directory, which is made when written.
TEST_P(StateLocation, FollowsThePreferencesFileToThePersonsDirectories) {
    // The same installed layout as for the preferences file: a "bin" directory with the desktop
    // entry under "share" beside it.
    dir.makeDir("prefix/bin");
    dir.writeText("prefix/share/applications/ravelportgui.desktop", "[Desktop Entry]\n");
    dosSetAssign("PROGDIR", dir.path("prefix/bin"));
    const auto below = [&](const std::optional<std::string>& relative) {
        return relative ? std::optional<std::string>(relative->starts_with("/") ? dir.path(relative->substr(1)) : *relative)
                        : std::nullopt;
    };
    // The config field goes into XDG_STATE_HOME here. The fixture's XDG_CONFIG_HOME stays set, and
    // the expected paths show that it has no say in where the state file goes.
    ScopedVariable stateVariable("XDG_STATE_HOME", below(GetParam().config));
    ScopedVariable homeVariable("HOME", below(GetParam().home));
    EXPECT_EQ(windowStateFileName(), dir.path(GetParam().file));
    // Neither the state directory nor "ravelportgui" below it exists yet; the write has to make
    // them.
    EXPECT_TRUE(writeWindowState(WindowBox{1, 2, 3, 4}));
    EXPECT_EQ(readWindowState(), (WindowBox{1, 2, 3, 4}));
    EXPECT_TRUE(std::filesystem::exists(dir.path(GetParam().file)));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path("prefix/bin")));
}

// Without an absolute XDG_STATE_HOME the file goes to ".local/state" in the home directory. It is
// called "window.state" in its own directory there, but "ravelportgui.state" beside the program.
INSTANTIATE_TEST_SUITE_P(
    Cases, StateLocation,
    testing::Values(LocationCase{"StateHome", "/state", "/home", "state/ravelportgui/window.state"},
                    LocationCase{"StateHomeUnset", std::nullopt, "/home", "home/.local/state/ravelportgui/window.state"},
                    LocationCase{"RelativeStateHomeIsIgnored", "state", "/home", "home/.local/state/ravelportgui/window.state"}),
    [](const auto& param) { return std::string(param.param.name); });

// The preferences file's name is taken by a directory with something in it, so the new text cannot
// get there. That directory must stay, the temporary name must be free afterwards, and the console
// must stay quiet.
TEST_F(PrefsFile, RefusedRenameLeavesNoTemporaryFile) {
    dir.writeFile("ravelportgui.prefs/keep", 1);  // a file cannot replace a directory that holds something
    Prefs prefs;
    prefs.mirrorPath = "New:";
    writePrefs(prefs);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path("ravelportgui.prefs")));
    EXPECT_FALSE(std::filesystem::exists(dir.path("ravelportgui.prefs.new")));
    EXPECT_EQ(dosTakeConsole(), "");
}

// The temporary file is made anew: a hard link planted at its name keeps the file it names as it was.
TEST_F(PrefsFile, AHardLinkAtTheTemporaryNameKeepsTheFileItNames) {
    const TempTree elsewhere;
    elsewhere.writeFile("precious", "keep");
    // If the writer opened this name and wrote into what it found, the text would land in
    // "precious", which lies in another tree.
    std::filesystem::create_hard_link(elsewhere.path("precious"), dir.path("ravelportgui.prefs.new"));
    Prefs prefs;
    prefs.mirrorPath = "New:";
    ASSERT_TRUE(writePrefs(prefs));
    EXPECT_EQ(elsewhere.readFile("precious"), "keep");
    // One link is left: the planted name was removed, and the preferences file is a file of its
    // own. A count of 2 would mean that "precious" itself had been renamed into place.
    EXPECT_EQ(std::filesystem::hard_link_count(elsewhere.path("precious")), 1u);
    EXPECT_NE(fileText().find("RAVELPORTPATH=New:"), std::string::npos);
}

// One line, whether it fits the limits, and the two parts it must give. Two empty parts with fits
// true mean a line that sets nothing and is no error either.
struct LineCase {
    const char* line;
    bool fits;
    const char* key;
    const char* value;
};

// Needs no directory and no console, as parsePrefsLine works on the text it is handed.
class PrefsLine : public testing::TestWithParam<LineCase> {};

TEST_P(PrefsLine, SplitsIntoKeyAndValue) {
    // Both strings begin filled, so a line without a key must actively empty them; otherwise the
    // parts of the line before would seem to be set again.
    std::string key = "junk", value = "junk";
    EXPECT_EQ(parsePrefsLine(GetParam().line, key, value), GetParam().fits);
    EXPECT_EQ(key, GetParam().key);
    EXPECT_EQ(value, GetParam().value);
}

// The text ends at the first CR, LF or end, and blanks around key and value go while those inside
// stay. A line beginning with ";" after blanks gives the key "comment" without a value. An "=" in
// first place belongs to the key, so "=a=b" splits into "=a" and "b", while "=x" has no other "="
// to split at and gives nothing.
INSTANTIATE_TEST_SUITE_P(Cases, PrefsLine,
                         testing::Values(LineCase{"\t key \t=\t a b \t\r\n", true, "key", "a b"},
                                         LineCase{" ;x=y", true, "comment", ""}, LineCase{"=a=b", true, "=a", "b"},
                                         LineCase{"=x", true, "", ""}, LineCase{"key", true, "", ""},
                                         LineCase{"key\n=x", true, "", ""}, LineCase{"k=", true, "k", ""},
                                         LineCase{"k = v\rjunk", true, "k", "v"}, LineCase{"", true, "", ""}));

// The longest name has 99 characters and the longest value 499. One more of either makes the call
// return false, with the part that was too long left empty rather than cut to a shorter, wrong
// setting.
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

// A colon or a slash at the end is left as it is; anything else gets a slash, so "Work:a" becomes
// "Work:a/" and a file name can be put straight behind it.
TEST_P(NormaliseDirPath, EndsInColonOrSlash) { EXPECT_EQ(normaliseDirPath(GetParam().path), GetParam().normalised); }

INSTANTIATE_TEST_SUITE_P(Cases, NormaliseDirPath,
                         testing::Values(NormaliseCase{"Work:", "Work:"}, NormaliseCase{"Work:a/", "Work:a/"},
                                         NormaliseCase{"Work:a", "Work:a/"}, NormaliseCase{"/home/m", "/home/m/"}));

// Every input the fuzzer once found troublesome, read as a whole prefs file.
TEST_F(PrefsFile, EveryKeptInputGivesASoundSetting) {
    // Counted so that an empty directory fails the test instead of passing with nothing read.
    int replayed = 0;
    for (const auto& file : std::filesystem::directory_iterator(RAVEL_PREFS_REGRESSIONS)) {
        // Read in binary, because line ends and odd bytes may be the very point of an input.
        std::ifstream in(file.path(), std::ios::binary);
        writeFile({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
        Prefs prefs;
        readPrefs(prefs);
        // An input may well set no path. If it does set one, the path must have what the rest
        // relies on: it is not empty, ends in a colon or a slash, and keeps within its bound.
        if (prefs.mirrorPath) {
            EXPECT_FALSE(prefs.mirrorPath->empty()) << file.path();
            EXPECT_TRUE(prefs.mirrorPath->back() == ':' || prefs.mirrorPath->back() == '/') << file.path();
            // The + 1 allows a size equal to the constant: the slash is added after the value has
            // been read, so the longest value of 499 characters becomes a path of 500.
            EXPECT_LT(prefs.mirrorPath->size(), kPrefsValueBufferSize + 1) << file.path();
        }
        ++replayed;
    }
    // Malformed inputs may print syntax errors; they are dropped here, since only the setting
    // counts in this test.
    dosTakeConsole();
    EXPECT_GT(replayed, 0);
}

}  // namespace
