// A running application for the refresh and entry command tests: main window, mirror and server.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "platform/dos/dos_testing.h"
#include "platform/toolkit/toolkit_testing.h"
#include "refresh_repository_server.h"
#include "repository/repo_tree.h"
#include "ui/entry_list.h"
#include "ui/window_events.h"
#include "ui/window_session.h"

// The worked example of the index: game/puzzle holds Foo (Equal), Bar (Changed) and Old
// (Obsolete) on disk; util/arc/Baz is New.
inline const char* const EXAMPLE_INDEX =
    "; index of the repository\n"
    "game/puzzle Foo.lha 1000 : Find the foo\n"
    "game/puzzle Bar.lha 800 : Bar game\n"
    "util/arc Baz.lha 50 :\n";

// The person at the screen during a command: notes every status text seen while a transfer
// polls the main window, and presses "Stop" once while the status names stopAt.
class CommandPerson : public Person {
public:
    GuiContext* gui = nullptr;
    RepositoryServer* server = nullptr;
    std::string stopAt;
    LONG stopAtLevel = 0;  // and only once the gauge has come this far
    bool stopped = false;
    std::vector<std::string> statusesSeen;
    std::vector<LONG> gaugeMaxima;  // each maximum the gauge was given, once while it lasted

    void waitingForInput() override { ADD_FAILURE() << "a command waited for input"; }
    LONG answerRequester(const std::string&, const std::string&, const std::string&) override { return 1; }
    std::optional<std::string> chooseDirectory(const std::string&, const std::string&) override { return std::nullopt; }
    void polling(Object* windowObject) override {
        if (!gui || windowObject != gui->mainWindowObject)
            return;
        const LONG gaugeMax = tkGaugeMax(gui->gaugeGadget);
        if (gaugeMaxima.empty() || gaugeMaxima.back() != gaugeMax) gaugeMaxima.push_back(gaugeMax);
        const std::string status = tkGadgetText(gui->statusGadget);
        if (statusesSeen.empty() || statusesSeen.back() != status)
            statusesSeen.push_back(status);
        if (!stopped && !stopAt.empty() && status == stopAt && tkGaugeLevel(gui->gaugeGadget) >= stopAtLevel) {
            stopped = tkPress(gui->stopButton);
            server->releaseHeld();
        }
    }
};

// Passes every report on to the window and keeps what it heard.
struct ReportRecorder : Reporter {
    Reporter* window = nullptr;
    std::vector<std::string> statuses;  // every status text
    std::vector<std::string> files;     // the words of every file's outcome
    std::vector<std::string> outcomes;  // the words of every action's outcome
    std::function<void(const Outcome&)> atFileOutcome;  // called as each file's outcome arrives
    std::function<void()> atStatus;                     // called as each status text arrives
    std::function<bool()> stopAtProgress;               // true: Stop is pressed at this progress call

    void showStatus(const std::string& text) override {
        statuses.push_back(text);
        if (atStatus) atStatus();
        window->showStatus(text);
    }
    bool showProgress(QUAD done, QUAD total) override {
        const bool stop = stopAtProgress && stopAtProgress();
        return window->showProgress(done, total) || stop;
    }
    void showOutcome(const Outcome& outcome) override {
        outcomes.push_back(outcomeText(outcome));
        window->showOutcome(outcome);
    }
    void fileOutcome(const Outcome& outcome) override {
        std::string text = outcomeText(outcome);
        if (outcome.kind == OutcomeKind::Downloaded) text += " " + std::to_string(outcome.bytes);
        files.push_back(text);
        if (atFileOutcome) atFileOutcome(outcome);
        window->fileOutcome(outcome);
    }
    void entryChanged(RepoEntry& entry) override { window->entryChanged(entry); }
    void releasingEntries() override { window->releasingEntries(); }
    void treeChanged() override { window->treeChanged(); }
};

class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("ravel-commands-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::create_directories(root_);
        mirror = (root_ / mirrorFolderName()).string();
        std::filesystem::create_directories(mirror);
        // Delete Obsolete moves files to the desktop's trash: never the real user's.
        if (const char* data = std::getenv("XDG_DATA_HOME")) savedDataHome_ = data;
        trash = (root_ / "data" / "Trash").string();
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        dosUseVirtualClock(false);
        createWindowSession(session);
        ASSERT_TRUE(session.ok);
        reports.window = app.reporter;
        app.reporter = &reports;
        app.prefs->mirrorPath = mirror + "/";
        app.prefs->server = server.address();
        person.gui = &windows;
        person.server = &server;
        tkSetPerson(&person);
    }

    void TearDown() override {
        tkSetPerson(nullptr);
        destroyWindowSession(session);
        dosUseVirtualClock(false);
        if (savedDataHome_) setenv("XDG_DATA_HOME", savedDataHome_->c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // The mirror folder's own name; a test may want blanks in it.
    virtual std::string mirrorFolderName() const { return "mirror"; }

    // A file of size bytes at path below the mirror, with its directories.
    void writeMirrorFile(const std::string& path, size_t size) {
        const std::filesystem::path file = std::filesystem::path(mirror) / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << std::string(size, 'x');
    }

    bool mirrorHas(const std::string& path) const { return std::filesystem::exists(std::filesystem::path(mirror) / path); }

    // The worked example on disk and as the server's index.
    void layOutExample() {
        writeMirrorFile("game/puzzle/Foo.lha", 1000);
        writeMirrorFile("game/puzzle/Foo_lha.readme", 200);
        writeMirrorFile("game/puzzle/Bar.lha", 700);
        writeMirrorFile("game/puzzle/Old.lha", 300);
        server.serve("share/FULLINDEX.readme", EXAMPLE_INDEX);
    }

    // The entry at a path such as "game/puzzle/Foo.lha"; null when there is none.
    RepoEntry* entryAt(const std::string& path) {
        RepoDir* level = app.tree.get();
        RepoEntry* entry = nullptr;
        size_t start = 0;
        for (;;) {
            const size_t slash = path.find('/', start);
            entry = findEntry(*level, path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (!entry || slash == std::string::npos)
                return entry;
            if (!entry->subDir)
                return nullptr;
            level = entry->subDir.get();
            start = slash + 1;
        }
    }

    std::vector<TkRow> rows() { return tkListRows(windows.listGadget); }

    // The row whose text is text (a directory) or begins with "text (" (an archive).
    TkRow rowOf(const std::string& text) {
        for (const TkRow& row : rows())
            if (row.text == text || row.text.rfind(text + " (", 0) == 0)
                return row;
        ADD_FAILURE() << "no row " << text;
        return TkRow{};
    }

    bool select(const std::string& text) { return tkSelectRow(windows.listGadget, rowOf(text).node); }
    RepoEntry* selected() { return selectedEntry(windows); }

    std::string statusText() { return tkGadgetText(windows.statusGadget); }

    RepositoryServer server;
    std::string mirror;
    std::string trash;  // the desktop's trash the commands use, below the test's own directory
    WindowSession session;
    AppContext& app = session.app;
    GuiContext& windows = session.gui;
    ReportRecorder reports;
    CommandPerson person;

private:
    static int& counter() {
        static int next = 0;
        return next;
    }
    std::filesystem::path root_;
    std::optional<std::string> savedDataHome_;
};
