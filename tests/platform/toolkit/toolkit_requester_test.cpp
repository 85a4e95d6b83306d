// The requesters: EasyRequest and the getfile gadget's drawer requester, answered by the person.
#include <cstdlib>
#include <filesystem>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/toolkit/toolkit_requesters.h"
#include "toolkit_test_support.h"

namespace {

// Has a scripted person answer requesters and compares what the calls return with that answer. A
// test sets callbacks on a ScriptedPerson and installs it with PersonAtScreen, declared after the
// person so that it is taken away first. EasyRequest or GFILE_REQUEST then runs the callback
// before returning, and the callback copies what it saw into locals that are checked afterwards.
// The last getfile test installs no person and lets a real Qt dialog open, which a timer closes.
struct RequesterCase {
    const char* name;
    const char* gadgets;
    LONG answer;
};

// GoogleTest finds this by argument type and prints the case's name in place of its raw bytes.
void PrintTo(const RequesterCase& value, std::ostream* out) { *out << value.name; }

class ToolkitEasyRequest : public ::testing::TestWithParam<RequesterCase> {};

TEST_P(ToolkitEasyRequest, ShowsTheRequesterAndReturnsThePersonsAnswer) {
    const RequesterCase& request = GetParam();
    ScriptedPerson person;
    std::string seenTitle, seenText, seenGadgets;
    bool grabbed = false;
    // The answer is part of the file name, so the three cases write requester_1.png,
    // requester_0.png and requester_2.png without overwriting each other.
    const std::string picture = grabPath(std::string("requester_") + std::to_string(request.answer) + ".png");
    person.onRequester = [&](const std::string& title, const std::string& text, const std::string& gadgets) {
        seenTitle = title;
        seenText = text;
        seenGadgets = gadgets;
        // The picture has to be taken in here, while the requester is shown; the same call after
        // EasyRequest has returned gives false.
        grabbed = tkGrabRequester(picture);
        return request.answer;
    };
    PersonAtScreen atScreen(person);
    EasyStruct easy;
    easy.es_Title = "RavelportGUI";
    easy.es_TextFormat = "Please select a path\nFor Example: 'Work:ravelport'";
    easy.es_GadgetFormat = request.gadgets;
    EXPECT_EQ(EasyRequest(nullptr, &easy), request.answer);
    EXPECT_EQ(seenTitle, "RavelportGUI");
    EXPECT_EQ(seenText, "Please select a path\nFor Example: 'Work:ravelport'");
    EXPECT_EQ(seenGadgets, request.gadgets);
    EXPECT_TRUE(grabbed);
    EXPECT_TRUE(std::filesystem::file_size(picture) > 0);
    EXPECT_FALSE(tkGrabRequester(picture));
}

// Gadgets answer 1, 2 and so on from the left, but the last one answers 0: in "Yes|Maybe|No", Yes
// is 1, Maybe is 2 and No is 0.
INSTANTIATE_TEST_SUITE_P(Toolkit, ToolkitEasyRequest,
                         ::testing::Values(RequesterCase{"Ok", "OK|Abort", 1}, RequesterCase{"Abort", "OK|Abort", 0},
                                           RequesterCase{"MiddleOfThree", "Yes|Maybe|No", 2}),
                         [](const ::testing::TestParamInfo<RequesterCase>& param) { return std::string(param.param.name); });

// Return presses the gadget marked '*', else the first; Escape the last. The mark is no part of the label.
TEST(ToolkitEasyRequestKeys, ReturnPressesTheMarkedGadgetAndEscapeTheLast) {
    // The answer follows the gadget's place, not the key: Return on "OK|*Abort" gives 0 because
    // the mark sits on the last gadget.
    struct KeyCase {
        const char* gadgets;
        const char* key;
        LONG answer;
        const char* labels;
    } cases[] = {
        {"OK|Abort", "Return", 1, "OK|Abort"},
        {"OK|*Abort", "Return", 0, "OK|Abort"},
        {"Yes|*Maybe|No", "Return", 2, "Yes|Maybe|No"},
        {"Delete for Good|*Keep", "Escape", 0, "Delete for Good|Keep"},
        {"*OK|Abort", "Escape", 0, "OK|Abort"},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(std::string(c.gadgets) + " " + c.key);
        ScriptedPerson person;
        std::string labels;
        bool answered = false;
        person.onRequester = [&](const std::string&, const std::string&, const std::string&) {
            // Rebuilds the gadget string from the real buttons, so a '*' left in a label or a
            // changed button order fails the comparison.
            for (QAbstractButton* button : shownRequesterWidget()->findChildren<QAbstractButton*>())
                labels += (labels.empty() ? "" : "|") + button->text().toStdString();
            // The key is pressed while the requester is up, and its answer must win over the 99
            // returned below, which no case expects.
            answered = tkPressRequesterKey(c.key);
            return 99L;  // what a person who pressed no key would answer
        };
        PersonAtScreen atScreen(person);
        EasyStruct easy;
        easy.es_Title = "RavelportGUI";
        easy.es_TextFormat = "Are you sure?";
        easy.es_GadgetFormat = c.gadgets;
        EXPECT_EQ(EasyRequest(nullptr, &easy), c.answer);
        EXPECT_TRUE(answered);
        EXPECT_EQ(labels, c.labels);
    }
}

TEST(ToolkitEasyRequestTitle, ARequesterWithLittleTextIsWideEnoughForItsWholeTitle) {
    ScriptedPerson person;
    int width = 0;
    QString title;
    person.onRequester = [&](const std::string&, const std::string&, const std::string&) {
        // The widget is there to be measured only while the requester is shown, so width and title
        // are copied out here.
        width = shownRequesterWidget()->width();
        title = shownRequesterWidget()->windowTitle();
        return 0;
    };
    PersonAtScreen atScreen(person);
    EasyStruct easy;
    easy.es_Title = "About RavelportGUI";
    easy.es_TextFormat = "RavelportGUI 1.0";
    easy.es_GadgetFormat = "OK";
    EasyRequest(nullptr, &easy);
    EXPECT_EQ(title, QStringLiteral("About RavelportGUI"));
    // The window manager draws the title, often in bold, between its own buttons on the title bar.
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // Four line heights stand for the title bar's buttons. With a title 150 pixels wide and a line
    // height of 16, the requester must be at least 150 + 64 = 214 wide.
    EXPECT_GE(width, metrics.horizontalAdvance(title) + 4 * metrics.height());
}

struct PrefsLikeWindow {
    // A plain pointer: the gadget belongs to the layout, which goes into the window that is
    // disposed at the end.
    Object* path = nullptr;
    OwnedObject window;
    Window* open = nullptr;

    PrefsLikeWindow() {
        path = NewObject(GETFILE_CLASS, {{GA_ID, 3},
                                         {GA_RelVerify, true},
                                         {GETFILE_TitleText, "Please select the local Ravelport directory"},
                                         {GETFILE_DrawersOnly, true},
                                         {GETFILE_Drawer, "Work:ravelport/"}});
        // The CHILD_ tags describe the child added just before them, so the label belongs to the
        // path gadget, and tkFindGadget finds the gadget by it.
        Object* layout = NewObject(LAYOUT_CLASS, {
            {LAYOUT_Orientation, LAYOUT_ORIENT_VERT},
            {LAYOUT_AddChild, path},
            {CHILD_WeightedHeight, 0},
            {CHILD_Label, NewObject(LABEL_CLASS, {{LABEL_Text, "Ravelport Path:"}})},
        });
        window.reset(NewObject(WINDOW_CLASS, {{WA_Title, "Prefs"}, {WA_Width, 400}, {WINDOW_Layout, layout}}));
        open = RA_OpenWindow(window.get());
    }
};

TEST(ToolkitGetFile, TheButtonQueuesItsReleaseAndTheRequesterPutsTheChosenDrawerIn) {
    PrefsLikeWindow prefs;
    EXPECT_EQ(tkFindGadget(prefs.window.get(), "Ravelport Path:"), prefs.path);
    EXPECT_TRUE(tkPress(prefs.path));
    // Pressing the button just queues the release; the requester waits until the program sends
    // GFILE_REQUEST.
    EXPECT_EQ(takeAllInput(prefs.window.get()), std::vector<ULONG>{WMHI_GADGETUP | 3});

    ScriptedPerson person;
    std::string seenTitle, seenDrawer;
    person.onDirectory = [&](const std::string& title, const std::string& drawer) {
        seenTitle = title;
        seenDrawer = drawer;
        return std::optional<std::string>("Work:mirror");
    };
    PersonAtScreen atScreen(person);
    // The method returns 1 when a drawer was chosen and 0 when the requester was cancelled.
    EXPECT_EQ(IDoMethod(prefs.path, GFILE_REQUEST, reinterpret_cast<uintptr_t>(prefs.open)), 1u);
    EXPECT_EQ(seenTitle, "Please select the local Ravelport directory");
    EXPECT_EQ(seenDrawer, "Work:ravelport/");
    // The chosen name is stored as it was given, without the trailing slash the old drawer had.
    EXPECT_EQ(attributeText(prefs.path, GETFILE_Drawer), "Work:mirror");
    EXPECT_EQ(tkGadgetText(prefs.path), "Work:mirror");
}

TEST(ToolkitGetFile, CancellingTheRequesterKeepsTheDrawer) {
    PrefsLikeWindow prefs;
    ScriptedPerson person;
    // This person has no onDirectory, so chooseDirectory returns nullopt, which counts as
    // cancelling.
    PersonAtScreen atScreen(person);
    EXPECT_EQ(IDoMethod(prefs.path, GFILE_REQUEST, reinterpret_cast<uintptr_t>(prefs.open)), 0u);
    EXPECT_EQ(attributeText(prefs.path, GETFILE_Drawer), "Work:ravelport/");
    EXPECT_TRUE(tkIsOpen(prefs.window.get()));
}

TEST(ToolkitGetFile, ThePathFieldTakesTypingAndReturnThereIsAKeyOfTheWindow) {
    PrefsLikeWindow prefs;
    EXPECT_TRUE(tkTypeText(prefs.path, "~/mirror"));
    EXPECT_EQ(attributeText(prefs.path, GETFILE_Drawer), "~/mirror");
    EXPECT_EQ(tkGadgetText(prefs.path), "~/mirror");
    IDoMethod(prefs.window.get(), WM_ACTIVATEGADGET, reinterpret_cast<uintptr_t>(prefs.path));
    EXPECT_TRUE(tkPressKey(prefs.window.get(), "Return"));
    // Unlike a string field with GA_RelVerify, the path field leaves Return to the window.
    EXPECT_EQ(takeAllInput(prefs.window.get()), std::vector<ULONG>{WMHI_RAWKEY | RAWKEY_RETURN});

    ScriptedPerson person;
    std::string seenDrawer;
    person.onDirectory = [&](const std::string&, const std::string& drawer) {
        seenDrawer = drawer;
        return std::nullopt;
    };
    PersonAtScreen atScreen(person);
    IDoMethod(prefs.path, GFILE_REQUEST, reinterpret_cast<uintptr_t>(prefs.open));
    EXPECT_EQ(seenDrawer, "~/mirror");
    EXPECT_EQ(attributeText(prefs.path, GETFILE_Drawer), "~/mirror");
}

TEST(ToolkitGetFile, TheDrawerRequesterOpensInTheDrawerOrTheHomeDirectory) {
    TempHome home;
    // Makes mirror/game real while mirror/not stays absent, which the cases below depend on.
    std::filesystem::create_directories(home.path + "/mirror/game");
    // A trailing slash is dropped, and a missing path falls back to its nearest existing parent:
    // mirror/not/yet starts in mirror. An unknown volume starts in the home directory.
    struct Case {
        std::string drawer;
        std::string start;
    } cases[] = {
        {"", home.path},
        {"~", home.path},
        {"~/mirror", home.path + "/mirror"},
        {home.path + "/mirror/game/", home.path + "/mirror/game"},
        {home.path + "/mirror/not/yet", home.path + "/mirror"},
        {"NoSuchVolumeOfRavelport:x", home.path},
        {"/", "/"},
    };
    for (const Case& c : cases) EXPECT_EQ(drawerRequesterStart(c.drawer), c.start) << c.drawer;
}

TEST(ToolkitGetFile, WithoutADrawerTheRealRequesterShowsTheHomeDirectory) {
    TempHome home;
    PrefsLikeWindow prefs;
    SetGadgetAttrs(prefs.path, prefs.open, nullptr, {{GETFILE_Drawer, ""}});
    std::string shownDirectory;
    // Must be set before the request, which does not return until the dialog is closed. The timer
    // then fires from the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(shownRequesterWidget());
        ASSERT_NE(dialog, nullptr);
        shownDirectory = dialog->directory().absolutePath().toStdString();
        // Rejecting ends the dialog's loop, so the request returns 0 as for a cancelled one.
        dialog->reject();
    });
    EXPECT_EQ(IDoMethod(prefs.path, GFILE_REQUEST, reinterpret_cast<uintptr_t>(prefs.open)), 0u);
    EXPECT_EQ(shownDirectory, home.path);
}

}  // namespace
