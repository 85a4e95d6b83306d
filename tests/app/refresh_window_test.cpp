// The refresh under the window: the window paints before the scan, the list shows the local files
// before the index is merged, and Stop or a close during the scan or the merge leaves a sane state.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <functional>
#include <string>

#include "app/refresh_mirror.h"
#include "refresh_app_fixture.h"

namespace {

// Notes what the main window showed each time it painted.
class PaintWatch : public QObject {
public:
    std::function<void()> atPaint;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window()->windowTitle() == QStringLiteral("RavelportGUI") && atPaint)
            atPaint();
        return false;
    }
};

// A person who does whatever the test says at each poll of the main window.
class PollingPerson : public CommandPerson {
public:
    std::function<void()> atPoll;
    void polling(Object* windowObject) override {
        CommandPerson::polling(windowObject);
        if (gui && windowObject == gui->mainWindowObject && atPoll) atPoll();
    }
};

// Enough archives that the scan and the merge ask to go on several times on their way.
constexpr int kManyArchives = 3 * static_cast<int>(KEEP_GOING_EVERY) / 2;

class RefreshWindowTest : public CommandsTest {
protected:
    PollingPerson polling;
    PaintWatch paints;

    void SetUp() override {
        CommandsTest::SetUp();
        // Straight to the window, whose keepGoing serves its input during the scan and the merge.
        app.reporter = reports.window;
        polling.gui = &windows;
        polling.server = &server;
        tkSetPerson(&polling);
        qApp->installEventFilter(&paints);
    }
    void TearDown() override {
        qApp->removeEventFilter(&paints);
        CommandsTest::TearDown();
    }

    // The worked example with many Equal archives in big/ beside it, on disk and in the index.
    void layOutManyArchives() {
        layOutExample();
        std::string index = EXAMPLE_INDEX;
        for (int number = 0; number < kManyArchives; ++number) {
            const std::string name = "a" + std::to_string(number) + ".lha";
            writeMirrorFile("big/" + name, 10);
            index += "big " + name + " 10 : archive " + std::to_string(number) + "\n";
        }
        server.serve("share/FULLINDEX.readme", index);
    }

    std::string countsAfterAll() const {
        return "Equal: " + std::to_string(kManyArchives + 1) + ", Obsolete: 1, New: 1, Changed: 1";
    }
};

TEST_F(RefreshWindowTest, TheWindowPaintsBeforeTheScanHasReadTheMirror) {
    layOutManyArchives();
    bool paintedWhileReading = false;
    paints.atPaint = [&] {
        if (statusText() == "Reading directory..." && !entryAt("big/a" + std::to_string(kManyArchives - 1) + ".lha"))
            paintedWhileReading = true;
    };
    ASSERT_EQ(refreshMirror(app), 1);
    EXPECT_TRUE(paintedWhileReading);
    EXPECT_EQ(statusText(), countsAfterAll());
}

TEST_F(RefreshWindowTest, TheListShowsTheLocalFilesUncolouredWhileTheIndexArrives) {
    layOutExample();
    server.holdHalfway("share/FULLINDEX.readme");
    std::vector<TkRow> shownDuringDownload;
    polling.atPoll = [&] {
        if (!shownDuringDownload.empty() || statusText() != "Downloading index...") return;
        shownDuringDownload = rows();
        server.releaseHeld();
    };
    ASSERT_EQ(refreshMirror(app), 1);
    std::vector<std::string> texts;
    for (const TkRow& row : shownDuringDownload) {
        texts.push_back(row.text);
        EXPECT_EQ(row.pen, -1) << row.text << " has a colour before the comparison";
        EXPECT_EQ(row.glyph, ULONG(GLYPH_NONE)) << row.text;
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"game", "puzzle", "Bar.lha (700)", "Foo.lha (1000)", "Old.lha (300)"}));
    // Once merged, the rows take their colours as a refresh always gave them.
    EXPECT_EQ(rowOf("Foo.lha").pen, windows.equalPen);
    EXPECT_EQ(rowOf("Bar.lha").pen, windows.changedPen);
    EXPECT_EQ(rowOf("Old.lha").pen, windows.obsoletePen);
    EXPECT_EQ(rowOf("Baz.lha").pen, windows.newPen);
}

struct InterruptCase {
    const char* name;
    bool duringMerge;  // else during the scan
    bool close;        // else Stop
    const char* status;
    bool scanKept;     // the tree holds the scanned mirror, every file Obsolete; else it is empty
};

void PrintTo(const InterruptCase& c, std::ostream* out) { *out << c.name; }

const InterruptCase INTERRUPT_CASES[] = {
    {"stop_during_scan", false, false, "Mirror not compared: the reading of the mirror directory was stopped", false},
    {"close_during_scan", false, true, "Mirror not compared: the reading of the mirror directory was stopped", false},
    {"stop_during_merge", true, false, "Mirror not compared: the comparison with the index was stopped", true},
    {"close_during_merge", true, true, "Mirror not compared: the comparison with the index was stopped", false},
};

class RefreshInterruptTest : public RefreshWindowTest, public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(RefreshInterruptTest, LeavesNothingHalfDoneAndTheNextRefreshStartsAfresh) {
    const InterruptCase& c = GetParam();
    layOutManyArchives();
    int scanPolls = 0;
    bool interrupted = false;
    polling.atPoll = [&] {
        if (interrupted) return;
        if (!c.duringMerge) {
            // The first poll comes before the scan reads anything; the second on its way.
            if (statusText() != "Reading directory..." || ++scanPolls < 2) return;
        } else {
            // Merging: the first lines of the index have been merged, the last not yet.
            RepoEntry* foo = entryAt("game/puzzle/Foo.lha");
            if (app.treeCompared || !foo || foo->status != EntryStatus::Equal) return;
            if (entryAt("big/a" + std::to_string(kManyArchives - 1) + ".lha")->status == EntryStatus::Equal) return;
        }
        interrupted = c.close ? tkCloseWindow(windows.mainWindowObject) : tkPress(windows.stopButton);
    };
    setControlsBusy(windows);
    EXPECT_EQ(refreshMirror(app), 0);
    ASSERT_TRUE(interrupted);
    EXPECT_EQ(windows.closeRequested, c.close);
    EXPECT_FALSE(app.treeCompared);
    EXPECT_EQ(statusText(), c.status);
    if (c.scanKept) {
        ASSERT_NE(entryAt("big/a0.lha"), nullptr);
        EXPECT_EQ(entryAt("big/a0.lha")->status, EntryStatus::Obsolete);
        EXPECT_EQ(entryAt("game/puzzle/Foo.lha")->status, EntryStatus::Obsolete);
        EXPECT_EQ(entryAt("util/arc/Baz.lha"), nullptr) << "no entry of the index is left";
        for (const TkRow& row : rows()) ASSERT_EQ(row.pen, -1) << row.text;
        EXPECT_EQ(rows().size(), 6u + kManyArchives);
    } else {
        EXPECT_EQ(app.tree->first, nullptr);
        EXPECT_TRUE(rows().empty());
    }
    EXPECT_EQ(selectedEntry(windows), nullptr);
    // A stopped scan asks nothing of the server and writes nothing into the mirror.
    if (!c.duringMerge) {
        EXPECT_TRUE(server.requestedPaths().empty());
        EXPECT_FALSE(mirrorHas("FULLINDEX.readme"));
    }

    windows.closeRequested = false;
    polling.atPoll = nullptr;
    EXPECT_EQ(refreshMirror(app), 1);
    EXPECT_TRUE(app.treeCompared);
    EXPECT_EQ(statusText(), countsAfterAll());
    EXPECT_EQ(rowOf("Foo.lha").pen, windows.equalPen);
    EXPECT_EQ(rowOf("Baz.lha").pen, windows.newPen);
}

INSTANTIATE_TEST_SUITE_P(Interrupts, RefreshInterruptTest, ::testing::ValuesIn(INTERRUPT_CASES),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
