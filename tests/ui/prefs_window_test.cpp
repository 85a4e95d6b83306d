// The preferences window: preset fields, Save, Cancel, the close gadget and queued messages.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos/dos_testing.h"
#include "scripted_person.h"
#include "ui/prefs_window.h"

namespace {

// Drives the preferences window through the toolkit's test calls and compares what a run leaves
// behind: the Prefs object, the preferences file and the requesters shown. A test opens the window
// over a Prefs, puts actions into a ScriptedPerson and calls runPrefsWindow, which plays one
// action per wait for input until a press ends the window. Presses are only queued by an action,
// so their effect is checked in the next action or after the run. The fixture supplies the
// directories behind PROGDIR:, Work: and HOME, and those must stand before a window opens.
struct PrefsCase {
    const char* name;
    std::optional<std::string> mirrorPath, server;              // before
    std::optional<std::string> chosenDrawer;                    // picked in the requester, none: not opened
    std::optional<std::string> typedServer;                     // typed into the server field
    // Order does not decide between Save and Cancel: with {pressCancel, pressSave} as with
    // {pressSave, pressCancel} the run must end as saved, because the window takes the whole queue
    // before it leaves.
    std::vector<std::function<bool(PrefsWindow&)>> leave;      // the presses that end the window, queued at once
    bool saved;
    // An empty optional here demands that the setting is absent, which is not the same as a
    // setting holding an empty string.
    std::optional<std::string> mirrorPathAfter, serverAfter;
    const char* fileText;  // nullptr: no file written
};

// Hands on the result of tkPress so the caller can assert that the press was taken; the saving
// itself happens later, inside runPrefsWindow.
bool pressSave(PrefsWindow& w) { return tkPress(tkFindGadgetById(w.windowObject, PREFS_SAVE)); }
bool pressCancel(PrefsWindow& w) { return tkPress(tkFindGadgetById(w.windowObject, PREFS_CANCEL)); }
bool closeWindow(PrefsWindow& w) { return tkCloseWindow(w.windowObject); }

// PROGDIR: for the preferences file, and Work: a volume holding the directories ravelport, mirror
// and a, as the paths of the cases name them.
class PrefsWindowTest : public testing::Test {
protected:
    // The directories belong to the fixture object, which gtest destroys after TearDown, so HOME
    // is put back before the directory it pointed to is removed.
    TempDir progDir;
    TempDir work;
    TempDir home;
    void SetUp() override {
        dosSetAssign("PROGDIR", progDir.path);
        dosSetAssign("Work", work.path);
        // These must exist beforehand: a typed path to a directory that is not there brings up the
        // creation question, which would stand in the way of the plain save cases.
        for (const char* directory : {"ravelport", "mirror", "a"}) std::filesystem::create_directory(work.path + "/" + directory);
        // Lets the home-relative path ravelport be saved without a question, while other names
        // below home are still missing.
        std::filesystem::create_directory(home.path + "/ravelport");
        // The pointer from getenv may become invalid at the setenv below, so the value is copied
        // into a string first.
        const char* before = std::getenv("HOME");
        // An unset HOME is remembered as nullopt, apart from a HOME set to an empty string, so
        // TearDown can restore either state exactly.
        savedHome = before ? std::optional<std::string>(before) : std::nullopt;
        setenv("HOME", home.path.c_str(), 1);
    }
    void TearDown() override {
        dosSetAssign("Work", "");
        // Works whatever the test did to HOME meanwhile, including a test that unset it.
        if (savedHome)
            setenv("HOME", savedHome->c_str(), 1);
        else
            unsetenv("HOME");
    }
    // The host path of the file, so that the tests can inspect it with std::filesystem without
    // going through the PROGDIR: assign.
    std::string prefsFile() { return progDir.path + "/ravelportgui.prefs"; }

    // Opens the window over prefs, runs it with the person's actions, and closes it.
    void runWindow(Prefs& prefs, ScriptedPerson& person, std::function<void(PrefsWindow&)> act) {
        PrefsWindow window;
        // The last argument is the server in use, which the empty server field shows as its
        // placeholder.
        openPrefsWindow(window, prefs, nullptr, "127.0.0.1:8408");
        // A failed ASSERT returns from this helper only, not from the test that called it, so the
        // caller's own checks still run.
        ASSERT_TRUE(window.ok);
        // Captures window and act by reference, which holds because the action is played inside
        // runPrefsWindow below, while both are alive.
        person.actions.push_back([&] { act(window); });
        runPrefsWindow(window);
        closePrefsWindow(window);
        // ScriptedPerson closes the open windows when its script is used up. A false ranOut
        // therefore shows that the presses made by act ended the run, not that fallback.
        EXPECT_FALSE(person.ranOut);
    }

private:
    std::optional<std::string> savedHome;
};

// Each case is a complete run: values before, an optional pick in the requester, an optional typed
// server, then the leaving presses. Prefs and the file may change only if a Save was among the
// presses.
TEST_F(PrefsWindowTest, SavesOnlyWhenLeftWithSave) {
    // A picked "Work:mirror" is saved as "Work:mirror/", but "Work:" stays as it is, since a
    // volume name ending in a colon needs no slash. Saving with no path still writes the file,
    // just without a RAVELPORTPATH line. An emptied server field turns "example.org" into an
    // absent setting, and its line is missing from the expected text.
    const PrefsCase cases[] = {
        {"save unchanged", "Work:ravelport/", std::nullopt, std::nullopt, std::nullopt, {pressSave}, true,
         "Work:ravelport/", std::nullopt, "RAVELPORTPATH=Work:ravelport/\n"},
        {"save picked drawer", "Work:ravelport/", std::nullopt, "Work:mirror", std::nullopt, {pressSave}, true,
         "Work:mirror/", std::nullopt, "RAVELPORTPATH=Work:mirror/\n"},
        {"save volume root", std::nullopt, std::nullopt, "Work:", std::nullopt, {pressSave}, true, "Work:",
         std::nullopt, "RAVELPORTPATH=Work:\n"},
        {"cancel after pick", "Work:ravelport/", std::nullopt, "Work:mirror", std::nullopt, {pressCancel}, false,
         "Work:ravelport/", std::nullopt, nullptr},
        {"close after pick", "Work:ravelport/", "example.org", "Work:mirror", "other.org", {closeWindow}, false,
         "Work:ravelport/", "example.org", nullptr},
        {"save then cancel queued", std::nullopt, std::nullopt, "Work:mirror", std::nullopt,
         {pressSave, pressCancel}, true, "Work:mirror/", std::nullopt, "RAVELPORTPATH=Work:mirror/\n"},
        {"cancel then save queued", "Work:a/", std::nullopt, std::nullopt, std::nullopt, {pressCancel, pressSave},
         true, "Work:a/", std::nullopt, "RAVELPORTPATH=Work:a/\n"},
        {"save with empty path", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {pressSave}, true,
         std::nullopt, std::nullopt, "; Preferences file\n"},
        {"save server", "Work:a/", std::nullopt, std::nullopt, "127.0.0.1:8080", {pressSave}, true, "Work:a/",
         "127.0.0.1:8080", "RAVELPORTPATH=Work:a/\nRAVELPORTSERVER=127.0.0.1:8080\n"},
        {"save emptied server", "Work:a/", "example.org", std::nullopt, "", {pressSave}, true, "Work:a/",
         std::nullopt, "RAVELPORTPATH=Work:a/\n"},
    };
    for (const PrefsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A file left by the case before would make the check for an unwritten file fail, or let a
        // Save that wrote nothing pass.
        std::filesystem::remove(prefsFile());
        Prefs prefs;
        prefs.mirrorPath = c.mirrorPath;
        prefs.server = c.server;
        // Starts from the opposite of the expected result, so the window has to set the flag
        // itself: a cancelled run begins with true and must end with false.
        prefs.saved = !c.saved;
        PrefsWindow window;
        openPrefsWindow(window, prefs);
        ASSERT_TRUE(window.ok);
        EXPECT_EQ(tkWindowTitle(window.windowObject), "Prefs");
        EXPECT_EQ(tkGadgetText(window.pathGadget), c.mirrorPath.value_or(""));
        EXPECT_EQ(tkGadgetText(window.serverGadget), c.server.value_or(""));
        // Looking the gadget up by its label ties the visible text to the right field; two swapped
        // labels would fail here although both fields still worked.
        EXPECT_EQ(tkFindGadget(window.windowObject, "Ravelport Path:"), window.pathGadget);
        EXPECT_EQ(tkFindGadget(window.windowObject, "Server:"), window.serverGadget);

        ScriptedPerson person;
        if (c.chosenDrawer) {
            // The requester opens only when the window handles this press, so the picked path is
            // checked in the following action and not in this one.
            person.actions.push_back([&] { ASSERT_TRUE(tkPress(window.pathGadget)); });
            person.directories.push_back(c.chosenDrawer);
        }
        // Typing and all leaving presses share one action. Split over two, the window would have
        // handled the first press before the second was queued, and the mixed Save and Cancel
        // cases would test nothing.
        person.actions.push_back([&] {
            if (c.chosenDrawer) {
                // The field shows the drawer just as the requester returned it; the closing slash
                // is added on saving.
                EXPECT_EQ(tkGadgetText(window.pathGadget), *c.chosenDrawer);
            }
            if (c.typedServer) {
                ASSERT_TRUE(tkTypeText(window.serverGadget, *c.typedServer));
            }
            for (const auto& press : c.leave) ASSERT_TRUE(press(window));
        });
        runPrefsWindow(window);
        closePrefsWindow(window);
        EXPECT_FALSE(person.ranOut);
        // Nothing may stay open after closePrefsWindow, or the next case would start with a
        // leftover window.
        EXPECT_TRUE(tkOpenWindows().empty());
        if (c.chosenDrawer) {
            EXPECT_EQ(person.directoryTitles, std::vector<std::string>{"Please select the local Ravelport directory"});
        }

        EXPECT_EQ(prefs.saved, c.saved);
        EXPECT_EQ(prefs.mirrorPath, c.mirrorPathAfter);
        EXPECT_EQ(prefs.server, c.serverAfter);
        if (c.fileText) {
            ASSERT_TRUE(std::filesystem::exists(prefsFile()));
            // Searches for the lines instead of comparing the whole file, which also holds a
            // comment line.
            EXPECT_NE(readTextFile(prefsFile()).find(c.fileText), std::string::npos) << readTextFile(prefsFile());
            if (!c.mirrorPathAfter) {
                EXPECT_EQ(readTextFile(prefsFile()).find("RAVELPORTPATH="), std::string::npos);
            }
        } else {
            EXPECT_FALSE(std::filesystem::exists(prefsFile()));
        }
    }
}

// Here the requester is dismissed without a choice. The window must treat that as no change and
// keep waiting, so a second action can still save the old path.
TEST_F(PrefsWindowTest, CancelledDirectoryRequesterKeepsThePathAndTheWindow) {
    Prefs prefs;
    prefs.mirrorPath = "Work:ravelport/";
    PrefsWindow window;
    openPrefsWindow(window, prefs);
    ASSERT_TRUE(window.ok);
    ScriptedPerson person;
    // An empty optional is the person's answer for a dismissed requester.
    person.directories.push_back(std::nullopt);
    person.actions.push_back([&] { ASSERT_TRUE(tkPress(window.pathGadget)); });
    // That this action is played at all means the window went back to waiting after the requester;
    // the checks then confirm that the field was not emptied.
    person.actions.push_back([&] {
        EXPECT_TRUE(tkIsOpen(window.windowObject));
        EXPECT_EQ(tkGadgetText(window.pathGadget), "Work:ravelport/");
        ASSERT_TRUE(pressSave(window));
    });
    runPrefsWindow(window);
    closePrefsWindow(window);
    EXPECT_TRUE(prefs.saved);
    EXPECT_EQ(prefs.mirrorPath, "Work:ravelport/");
}

// Runs the keyboard ways out of the window. The two keys Return and Enter and a Return inside a
// field must act as Save, Escape as Cancel.
TEST_F(PrefsWindowTest, ReturnSavesAndEscapeCancels) {
    struct KeyCase {
        const char* name;
        std::function<bool(PrefsWindow&)> leave;
        bool saved;
    };
    // In the third case tkPress on a text field plays the part of Return typed in that field, so
    // no button is involved.
    const KeyCase cases[] = {
        {"return", [](PrefsWindow& w) { return tkPressKey(w.windowObject, "Return"); }, true},
        {"enter", [](PrefsWindow& w) { return tkPressKey(w.windowObject, "Enter"); }, true},
        {"return in the server field", [](PrefsWindow& w) { return tkPress(w.serverGadget); }, true},
        {"escape", [](PrefsWindow& w) { return tkPressKey(w.windowObject, "Escape"); }, false},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Prefs prefs;
        prefs.mirrorPath = "Work:a/";
        ScriptedPerson person;
        runWindow(prefs, person, [&](PrefsWindow& window) {
            // A changed path makes both outcomes visible: saving gives "Work:mirror/", cancelling
            // leaves "Work:a/" even though the field already held the new text.
            ASSERT_TRUE(tkTypeText(window.pathGadget, "Work:mirror"));
            ASSERT_TRUE(c.leave(window));
        });
        EXPECT_EQ(prefs.saved, c.saved);
        EXPECT_EQ(prefs.mirrorPath, c.saved ? "Work:mirror/" : "Work:a/");
    }
}

// The tilde is replaced before the path is stored, so both Prefs and the file hold the full home
// path.
TEST_F(PrefsWindowTest, ATypedPathTakesATildeForTheHomeDirectory) {
    // Both spellings must end with exactly one slash: none is doubled when the person already
    // typed it.
    for (const char* typed : {"~/ravelport", "~/ravelport/"}) {
        SCOPED_TRACE(typed);
        Prefs prefs;
        ScriptedPerson person;
        runWindow(prefs, person, [&](PrefsWindow& window) {
            ASSERT_TRUE(tkTypeText(window.pathGadget, typed));
            ASSERT_TRUE(pressSave(window));
        });
        EXPECT_EQ(prefs.mirrorPath, home.path + "/ravelport/");
        EXPECT_NE(readTextFile(prefsFile()).find("RAVELPORTPATH=" + home.path + "/ravelport/\n"), std::string::npos);
    }
}

// A path with neither a volume nor a leading slash is placed below HOME, never below the working
// directory, and is stored in its full form.
TEST_F(PrefsWindowTest, ARelativePathIsTakenBelowTheHomeDirectoryAndSavedWhole) {
    struct RelativeCase {
        const char* typed;
        const char* placed;    // below the home directory
        bool offeredCreation;  // not there yet
    };
    // For "t1relmirror" the stored path is the home directory, a slash and "t1relmirror/". In
    // "deeper/mirror/" both levels are missing and one Create makes both. A tilde followed by a
    // name is not expanded: "~user" becomes an ordinary directory of that name below home.
    const RelativeCase cases[] = {
        {"ravelport", "ravelport/", false},
        {"t1relmirror", "t1relmirror/", true},
        {"deeper/mirror/", "deeper/mirror/", true},
        {"~user/x", "~user/x/", true},
    };
    for (const RelativeCase& c : cases) {
        SCOPED_TRACE(c.typed);
        Prefs prefs;
        ScriptedPerson person;
        // Answer 1 is the first gadget, Create. In the case whose directory exists no requester
        // comes up and the answer stays unused.
        person.requesterAnswers = {1};
        runWindow(prefs, person, [&](PrefsWindow& window) {
            ASSERT_TRUE(tkTypeText(window.pathGadget, c.typed));
            ASSERT_TRUE(pressSave(window));
        });
        const std::string whole = home.path + "/" + c.placed;
        if (c.offeredCreation)
            EXPECT_EQ(person.requesterTexts, std::vector<std::string>{"RavelportGUI|The directory " + whole +
                                                                      " does not exist yet.\nCreate it?|Create|Cancel"});
        else
            EXPECT_TRUE(person.requesterTexts.empty());
        // Checked for all cases: the directory was either there from SetUp or has been made by the
        // run.
        EXPECT_TRUE(std::filesystem::is_directory(whole));
        EXPECT_EQ(prefs.mirrorPath, whole);
        EXPECT_NE(readTextFile(prefsFile()).find("RAVELPORTPATH=" + whole + "\n"), std::string::npos);
    }
    // Nothing was made where the program runs.
    EXPECT_FALSE(std::filesystem::exists("/t1relmirror"));
}

TEST_F(PrefsWindowTest, WithoutAKnownHomeDirectoryARelativePathIsRefused) {
    // SetUp has just set HOME, so it has to be removed here; TearDown restores the value saved
    // earlier.
    unsetenv("HOME");
    Prefs prefs;
    ScriptedPerson person;
    // One answer more than the single requester expected; the comparison of requesterTexts below
    // fixes the number at one.
    person.requesterAnswers = {1, 1};
    runWindow(prefs, person, [&](PrefsWindow& window) {
        ASSERT_TRUE(tkTypeText(window.pathGadget, "t1relmirror"));
        ASSERT_TRUE(pressSave(window));
        // A refused Save does not end the window, so the queued Cancel does. Without it the script
        // would run out and runWindow would report that.
        ASSERT_TRUE(pressCancel(window));
    });
    EXPECT_EQ(person.requesterTexts,
              std::vector<std::string>{"RavelportGUI|The home directory is not known, so the path t1relmirror has no "
                                       "place: give the whole path|OK"});
    EXPECT_FALSE(prefs.saved);
    EXPECT_FALSE(std::filesystem::exists("/t1relmirror"));
}

TEST_F(PrefsWindowTest, APathThatNamesAFileIsRefusedAndNotOfferedForCreation) {
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before the window looks at it.
    std::ofstream(work.path + "/plain") << "a file, not a directory";
    // Three spellings of the same file: plain, with a closing slash as if it were a directory, and
    // through the Work: volume.
    for (const std::string& typed : {work.path + "/plain", work.path + "/plain/", std::string("Work:plain")}) {
        SCOPED_TRACE(typed);
        Prefs prefs;
        ScriptedPerson person;
        person.requesterAnswers = {1, 1};
        runWindow(prefs, person, [&](PrefsWindow& window) {
            ASSERT_TRUE(tkTypeText(window.pathGadget, typed));
            ASSERT_TRUE(pressSave(window));
            ASSERT_TRUE(pressCancel(window));
        });
        // The message drops the closing slash but keeps the volume form as typed, so "Work:plain"
        // is not turned into the host path.
        const std::string named = typed.starts_with("Work:") ? "Work:plain" : work.path + "/plain";
        EXPECT_EQ(person.requesterTexts,
                  std::vector<std::string>{"RavelportGUI|The path " + named + " is a file, not a directory|OK"});
        EXPECT_FALSE(prefs.saved);
        // The refused Save must leave the file itself untouched.
        EXPECT_EQ(readTextFile(work.path + "/plain"), "a file, not a directory");
    }
}

// Each case types one value that must be refused, presses Save and then Cancel, and expects a
// single requester with the reason, an unchanged Prefs and no file.
TEST_F(PrefsWindowTest, WhatTheFileCannotKeepIsRefusedWithTheReasonAndTheWindowStaysOpen) {
    struct RefusedCase {
        const char* name;
        std::string path, server;
        PrefsRefusal refusal;
        const char* valueName;
    };
    // The cases differ in one respect each, so that the reason is certain: " Work:a" names an
    // existing directory and fails for its blank alone, and the last case has a good path so that
    // the check reaches the server. "~" and the full home path give the same refusal, since the
    // home directory itself is not accepted while a directory below it is.
    const RefusedCase cases[] = {
        {"root", "/", "", PrefsRefusal::RootDirectory, "path"},
        {"system volume", "SYS:", "", PrefsRefusal::RootDirectory, "path"},
        {"home", "~", "", PrefsRefusal::HomeDirectory, "path"},
        {"home by name", home.path, "", PrefsRefusal::HomeDirectory, "path"},
        {"line end", "Work:a\rb", "", PrefsRefusal::LineEnd, "path"},
        {"leading blank", " Work:a", "", PrefsRefusal::LeadingBlank, "path"},
        {"too long", "Work:" + std::string(600, 'x'), "", PrefsRefusal::TooLong, "path"},
        {"server with a trailing blank", "Work:a", "example.org ", PrefsRefusal::TrailingBlank, "server"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(prefsFile());
        Prefs prefs;
        // A known earlier path, so that the check after the run can tell an untouched setting from
        // one that was cleared.
        prefs.mirrorPath = "Work:mirror/";
        ScriptedPerson person;
        person.requesterAnswers = {1};
        runWindow(prefs, person, [&](PrefsWindow& window) {
            ASSERT_TRUE(tkTypeText(window.pathGadget, c.path));
            ASSERT_TRUE(tkTypeText(window.serverGadget, c.server));
            ASSERT_TRUE(pressSave(window));
            ASSERT_TRUE(pressCancel(window));
        });
        // The expected text comes from prefsRefusalText with the same reason and value name, so a
        // change of wording needs no change here.
        EXPECT_EQ(person.requesterTexts,
                  std::vector<std::string>{"RavelportGUI|" + prefsRefusalText(c.refusal, c.valueName) + "|OK"});
        EXPECT_FALSE(prefs.saved);
        EXPECT_EQ(prefs.mirrorPath, "Work:mirror/");
        EXPECT_FALSE(std::filesystem::exists(prefsFile()));
    }
}

// Answers the creation question once with Cancel and once with Create in the same window, which
// shows that the first answer leaves everything ready for another try.
TEST_F(PrefsWindowTest, ADirectoryNotThereYetIsOfferedForCreation) {
    // Neither new nor mirror exists, so Create has to make the parent as well.
    const std::string wanted = work.path + "/new/mirror";
    const std::string question = "RavelportGUI|The directory " + wanted + "/ does not exist yet.\nCreate it?|Create|Cancel";

    // Cancel keeps the window open with nothing saved; Create makes it and saves.
    Prefs prefs;
    ScriptedPerson person;
    // 0 is the last gadget, Cancel, and 1 the first, Create; they are used in this order by the
    // two presses of Save.
    person.requesterAnswers = {0, 1};
    PrefsWindow window;
    openPrefsWindow(window, prefs);
    ASSERT_TRUE(window.ok);
    person.actions.push_back([&] {
        ASSERT_TRUE(tkTypeText(window.pathGadget, wanted));
        ASSERT_TRUE(pressSave(window));
    });
    // Played only after the first Save was handled, so these checks see the state left by Cancel.
    // The typed path is still in the field, and pressing Save again is enough.
    person.actions.push_back([&] {
        EXPECT_TRUE(tkIsOpen(window.windowObject));
        EXPECT_FALSE(std::filesystem::exists(wanted));
        EXPECT_FALSE(prefs.saved);
        ASSERT_TRUE(pressSave(window));
    });
    runPrefsWindow(window);
    closePrefsWindow(window);
    EXPECT_FALSE(person.ranOut);
    // The extra parentheses are needed because the preprocessor would take the comma inside the
    // braces as a separator of macro arguments.
    EXPECT_EQ(person.requesterTexts, (std::vector<std::string>{question, question}));
    EXPECT_TRUE(std::filesystem::is_directory(wanted));
    EXPECT_TRUE(prefs.saved);
    EXPECT_EQ(prefs.mirrorPath, wanted + "/");
}

TEST_F(PrefsWindowTest, ADirectoryThatCannotBeCreatedIsNotSaved) {
    std::ofstream(work.path + "/plain") << "a file, not a directory";
    // The parent is a plain file, so creating a directory below it fails whatever rights the user
    // has.
    const std::string wanted = work.path + "/plain/mirror";
    Prefs prefs;
    ScriptedPerson person;
    // The first answer chooses Create, the second closes the message about the failure.
    person.requesterAnswers = {1, 1};
    runWindow(prefs, person, [&](PrefsWindow& window) {
        ASSERT_TRUE(tkTypeText(window.pathGadget, wanted));
        ASSERT_TRUE(pressSave(window));
        ASSERT_TRUE(pressCancel(window));
    });
    // Must be an ASSERT: the next line reads element 1, which would be out of range with fewer
    // requesters.
    ASSERT_EQ(person.requesterTexts.size(), 2u);
    EXPECT_EQ(person.requesterTexts[1], "RavelportGUI|Could not create the directory " + wanted + "/|OK");
    EXPECT_FALSE(prefs.saved);
    EXPECT_EQ(prefs.mirrorPath, std::nullopt);
}

TEST_F(PrefsWindowTest, AServerSettingItsCheckRefusesIsNotSavedAndTheWindowSaysWhy) {
    Prefs prefs;
    ScriptedPerson person;
    person.requesterAnswers = {1};
    PrefsWindow window;
    openPrefsWindow(window, prefs);
    ASSERT_TRUE(window.ok);
    // The check returns an empty string to accept a setting; other text refuses it and is shown in
    // the requester. It is set after the window is open and before it runs.
    window.serverRefusal = [](std::string_view setting) {
        return setting == "https://127.0.0.1/share" ? std::string("The server names a path") : std::string();
    };
    person.actions.push_back([&] {
        ASSERT_TRUE(tkTypeText(window.serverGadget, "https://127.0.0.1/share"));
        ASSERT_TRUE(pressSave(window));
    });
    // Replaces the refused server in the same window. The new value differs from the one the check
    // looks for, so this Save goes through.
    person.actions.push_back([&] {
        EXPECT_TRUE(tkIsOpen(window.windowObject));
        EXPECT_FALSE(prefs.saved);
        ASSERT_TRUE(tkTypeText(window.serverGadget, "https://127.0.0.1:8443"));
        ASSERT_TRUE(pressSave(window));
    });
    runPrefsWindow(window);
    closePrefsWindow(window);
    EXPECT_FALSE(person.ranOut);
    EXPECT_EQ(person.requesterTexts, std::vector<std::string>{"RavelportGUI|The server names a path|OK"});
    EXPECT_TRUE(prefs.saved);
    EXPECT_EQ(prefs.server, "https://127.0.0.1:8443");
}

TEST_F(PrefsWindowTest, AProxyIsShownSavedClearedAndRefusedWhenItNamesNoProxy) {
    Prefs prefs;
    prefs.proxy = "http://old-proxy:3128";
    ScriptedPerson person;
    person.requesterAnswers = {1};
    PrefsWindow window;
    openPrefsWindow(window, prefs);
    ASSERT_TRUE(window.ok);
    EXPECT_EQ(tkGadgetText(window.proxyGadget), "http://old-proxy:3128");
    EXPECT_EQ(tkFindGadget(window.windowObject, "Proxy:"), window.proxyGadget);
    window.proxyRefusal = [](std::string_view setting) {
        // rfind with start position 0 can match only at the very beginning, so this is a test for
        // the prefix.
        return setting.rfind("socks5://", 0) == 0 ? std::string("The proxy must read http://host:port") : std::string();
    };
    person.actions.push_back([&] {
        ASSERT_TRUE(tkTypeText(window.proxyGadget, "socks5://proxy:1080"));
        ASSERT_TRUE(pressSave(window));
    });
    person.actions.push_back([&] {
        EXPECT_TRUE(tkIsOpen(window.windowObject));
        // The old proxy is still in Prefs although the field holds the refused text: values move
        // from the fields to Prefs only in a Save that passes.
        EXPECT_EQ(prefs.proxy, "http://old-proxy:3128") << "a refused proxy changes nothing";
        ASSERT_TRUE(tkTypeText(window.proxyGadget, "http://me:pw@proxy:8080"));
        ASSERT_TRUE(pressSave(window));
    });
    runPrefsWindow(window);
    closePrefsWindow(window);
    EXPECT_FALSE(person.ranOut);
    EXPECT_EQ(person.requesterTexts, std::vector<std::string>{"RavelportGUI|The proxy must read http://host:port|OK"});
    EXPECT_EQ(prefs.proxy, "http://me:pw@proxy:8080");

    // An empty field leaves the proxy to the environment.
    ScriptedPerson clearing;
    // The same window object is opened again, now over a Prefs holding the proxy saved a moment
    // ago, so emptying the field really removes something.
    openPrefsWindow(window, prefs);
    clearing.actions.push_back([&] {
        ASSERT_TRUE(tkTypeText(window.proxyGadget, ""));
        ASSERT_TRUE(pressSave(window));
    });
    runPrefsWindow(window);
    closePrefsWindow(window);
    // Emptied means absent, not a proxy set to an empty string.
    EXPECT_EQ(prefs.proxy, std::nullopt);
}

TEST_F(PrefsWindowTest, TheServerFieldShowsTheServerInUseWhileItIsEmpty) {
    Prefs prefs;
    PrefsWindow window;
    openPrefsWindow(window, prefs, nullptr, "127.0.0.1:8408");
    ASSERT_TRUE(window.ok);
    // The placeholder is kept apart from the text, so a field that shows the server in use still
    // counts as empty.
    EXPECT_EQ(tkGadgetText(window.serverGadget), "");
    EXPECT_EQ(tkPlaceholder(window.serverGadget), "127.0.0.1:8408");
    closePrefsWindow(window);
}

// The certificate file has a field of its own, kept as typed; emptied, the system's authorities alone are trusted.
TEST_F(PrefsWindowTest, TheCertificateFileFieldShowsSavesAndClearsTheSetting) {
    // The tilde in "~/certs/ca.pem" reaches Prefs and the file unexpanded, unlike the one in the
    // directory path. The expected text spans two lines, which also fixes their order: path first,
    // then certificate file.
    const struct {
        const char* name;
        std::optional<std::string> before;
        std::string typed;
        std::optional<std::string> after;
        const char* fileText;
    } cases[] = {
        {"typed", std::nullopt, "~/certs/ca.pem", "~/certs/ca.pem", "RAVELPORTPATH=Work:a/\nRAVELPORTCAFILE=~/certs/ca.pem\n"},
        {"kept", "/etc/mirror-ca.pem", "/etc/mirror-ca.pem", "/etc/mirror-ca.pem",
         "RAVELPORTPATH=Work:a/\nRAVELPORTCAFILE=/etc/mirror-ca.pem\n"},
        {"emptied", "/etc/mirror-ca.pem", "", std::nullopt, "RAVELPORTPATH=Work:a/\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(prefsFile());
        Prefs prefs;
        prefs.mirrorPath = "Work:a/";
        prefs.caFile = c.before;
        ScriptedPerson person;
        runWindow(prefs, person, [&](PrefsWindow& window) {
            EXPECT_EQ(tkGadgetText(window.caFileGadget), c.before.value_or(""));
            EXPECT_EQ(tkFindGadget(window.windowObject, "Certificate File:"), window.caFileGadget);
            ASSERT_TRUE(tkTypeText(window.caFileGadget, c.typed));
            ASSERT_TRUE(pressSave(window));
        });
        EXPECT_TRUE(prefs.saved);
        EXPECT_EQ(prefs.caFile, c.after);
        EXPECT_NE(readTextFile(prefsFile()).find(c.fileText), std::string::npos) << readTextFile(prefsFile());
    }
}

TEST_F(PrefsWindowTest, CloseIsSafeAfterAFailedOrRepeatedOpen) {
    PrefsWindow never;
    // Closing must do nothing for an object that was never opened.
    closePrefsWindow(never);
    Prefs prefs;
    PrefsWindow window;
    openPrefsWindow(window, prefs);
    closePrefsWindow(window);
    // The second close finds the window already gone and must not release anything again.
    closePrefsWindow(window);
    EXPECT_TRUE(tkOpenWindows().empty());
}

}  // namespace
