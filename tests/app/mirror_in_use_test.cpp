// While another program holds the mirror, the refresh and every command that writes the mirror
// change nothing and say so; once it has gone, they run, and none keeps the mirror afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>

#include "app/entry_commands.h"
#include "app/refresh_mirror.h"
#include "lock_holder.h"
#include "refresh_app_fixture.h"

namespace {

namespace fs = std::filesystem;

using MirrorCommand = void (*)(AppContext&, RepoEntry* selected);

// Aggregate initialisation lets a row stop after the command, since statusBefore falls back to the
// empty string.
struct InUseCase {
    const char* name;
    const char* row;  // the row selected first, null for none
    MirrorCommand command;
    const char* statusBefore = "";  // what the status line says before the mirror's sentence
};

void PrintTo(const InUseCase& testCase, std::ostream* out) { *out << testCase.name; }

// A captureless lambda converts to MirrorCommand, so commands that return a value or take other
// parameters are wrapped. openSelected and showSelectedReadme fit the signature and go in by name.
// The tree is dereferenced only when the command runs, after the test has laid it out.
const InUseCase IN_USE_CASES[] = {
    {"refresh", nullptr, [](AppContext& app, RepoEntry*) { refreshMirror(app); }, "Mirror not compared: "},
    {"download_new", "Baz.lha", [](AppContext& app, RepoEntry* entry) { downloadSelected(app, entry); }},
    {"readme", "Bar.lha", [](AppContext& app, RepoEntry* entry) { downloadSelectedReadme(app, entry); }},
    {"open_new", "Baz.lha", openSelected},
    {"show_readme_changed", "Bar.lha", showSelectedReadme},
    {"download_changed", nullptr, [](AppContext& app, RepoEntry*) { downloadChanged(app, *app.tree); }},
    {"download_new_and_changed", nullptr, [](AppContext& app, RepoEntry*) { downloadNewAndChanged(app, *app.tree); }},
    {"delete_obsolete", nullptr, [](AppContext& app, RepoEntry*) { deleteObsolete(app, *app.tree); }},
};

class MirrorInUseTest : public CommandsTest, public testing::WithParamInterface<InUseCase> {
protected:
    // Every file of the mirror with its bytes, partial files and the index included.
    std::map<std::string, std::string> mirrorFiles() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(mirror)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            // Keys are paths relative to the mirror and values are raw bytes, so comparing two
            // maps reveals an added, removed, renamed or rewritten file. Empty directories and
            // timestamps go unseen.
            files[fs::relative(entry.path(), mirror).string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    }

    // A failed ASSERT leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // end the test too.
    void runCommand() {
        RepoEntry* entry = nullptr;
        if (GetParam().row) {
            ASSERT_TRUE(select(GetParam().row));
            entry = selected();
        }
        // The command is called directly, so the busy state around it has to be set and cleared
        // here.
        setControlsBusy(windows);
        GetParam().command(app, entry);
        setControlsIdle(windows);
    }
};

TEST_P(MirrorInUseTest, ChangesNothingWhileAnotherProgramHoldsTheMirror) {
    layOutExample();
    // Both archives and their readmes are on offer, so a download that got past the holder would
    // show up in the files and the request count.
    server.serve("share/game/puzzle/Bar.lha", std::string(800, 'n'));
    server.serve("share/game/puzzle/Bar_lha.readme", "About Bar\n");
    server.serve("share/util/arc/Baz.lha", std::string(50, 'b'));
    server.serve("share/util/arc/Baz_lha.readme", "About Baz\n");
    // The baseline is taken after this refresh, because the refresh has its own requests and may
    // write to the mirror.
    ASSERT_EQ(refreshMirror(app), 1);
    const auto files = mirrorFiles();
    const std::size_t requests = server.requestedPaths().size();
    dosRecordCommands();
    {
        LockHolder other(mirror);
        ASSERT_TRUE(other.holds()) << other.answer();
        ASSERT_NO_FATAL_FAILURE(runCommand());
        const std::string inUse = "The mirror " + mirror + "/ is in use by another RavelportGUI";
        // For the refresh case this reads "Mirror not compared: The mirror <path>/ is in use by
        // another RavelportGUI"; the other cases start at "The mirror".
        EXPECT_EQ(statusText(), GetParam().statusBefore + inUse);
        EXPECT_EQ(reports.outcomes.back(), statusText());
        // The count must not move even for the refresh, so the refusal has to come before the
        // server is asked.
        EXPECT_EQ(server.requestedPaths().size(), requests);
        EXPECT_EQ(mirrorFiles(), files);
        EXPECT_TRUE(dosRecordedCommands().empty());
        EXPECT_TRUE(other.release());
    }

    // The same command runs again in the same app, so the refusal must leave nothing behind that
    // blocks it.
    ASSERT_NO_FATAL_FAILURE(runCommand());
    EXPECT_EQ(statusText().find("in use"), std::string::npos) << statusText();
    // Between commands the mirror is free for the nightly sync.
    LockHolder after(mirror);
    // A second holder can take the mirror only if the command let go of it.
    EXPECT_TRUE(after.holds()) << after.answer();
}

// The names become test name suffixes, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Commands, MirrorInUseTest, testing::ValuesIn(IN_USE_CASES),
                         [](const testing::TestParamInfo<InUseCase>& testCase) { return std::string(testCase.param.name); });

TEST_F(CommandsTest, ARefreshThatFindsTheMirrorInUseLeavesItNotComparedSoNothingIsDeleted) {
    layOutExample();
    LockHolder other(mirror);
    ASSERT_TRUE(other.holds()) << other.answer();
    EXPECT_EQ(refreshMirror(app), 0);
    EXPECT_FALSE(app.treeCompared);
    // The list shows what the disk holds, uncompared.
    EXPECT_NE(findEntry(*app.tree, "game"), nullptr);
    // The holder goes before the deletion, so what stops deleteObsolete is the missing comparison
    // and not the lock.
    EXPECT_TRUE(other.release());
    deleteObsolete(app, *app.tree);
    EXPECT_TRUE(mirrorHas("game/puzzle/Old.lha"));
    EXPECT_EQ(statusText(), "Nothing deleted: the mirror was not compared with the server's index");
}

}  // namespace
