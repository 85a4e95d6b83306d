// The greeting on a system without its font: a white window flashes up and the application starts.
#include "greeting_fixture.h"

#include <cstdlib>
#include <fstream>

#include "platform/toolkit/startup.h"

namespace {

// Runs the entry point on the greeting's day while the greeting's font can't be opened. Only step
// 0 may be grabbed, as a white 800 by 600 picture, before the start-up requester comes up, with no
// ticks waited and no pens or windows left over. The file brings its own main, because the font
// configuration has to be in the environment before the toolkit opens.
TEST_F(GreetingTest, WithoutTheFontTheApplicationStartsAfterTheWhiteWindow) {
    TextAttr attr;
    attr.ta_Name = "Bitstream Vera Sans.font";
    attr.ta_YSize = 80;
    ASSERT_EQ(OpenDiskFont(&attr), nullptr) << "the font is installed for this run after all";
    const int pensBefore = tkPensInUse();

    EXPECT_EQ(runEntryOn(GREETING_DAY), 0);

    // This has to be fatal: the grab hook adds a step and an image together, so one step means
    // that images[0] exists.
    ASSERT_EQ(greetingGrabs().steps, std::vector<int>{0});
    const QImage& blank = greetingGrabs().images[0];
    ASSERT_EQ(blank.size(), QSize(800, 600));
    EXPECT_EQ(blank.pixel(400, 300) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(person.requesterTitles, std::vector<std::string>{"RavelportGUI"});
    EXPECT_EQ(dosVirtualTicksWaited(), 0);
    EXPECT_EQ(tkPensInUse(), pensBefore);
    EXPECT_TRUE(tkOpenWindows().empty());
}

// A font configuration that knows only the DejaVu fonts, so the greeting's family is missing.
std::string writeFontConfigWithoutVera() {
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("ravel-fonts-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory / "cache");
    const std::filesystem::path file = directory / "fonts.conf";
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                        << "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                        << "  <cachedir>" << (directory / "cache").string() << "</cachedir>\n</fontconfig>\n";
    return file.string();
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string fontConfig = writeFontConfigWithoutVera();
    // The 1 replaces a value already in the environment, whereas the 0 for the platform above
    // keeps one that the caller has set.
    setenv("FONTCONFIG_FILE", fontConfig.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    if (!openToolkit(argc, argv))
        return 1;
    const int result = RUN_ALL_TESTS();
    closeToolkit();
    std::error_code ignored;
    // The file's parent is the whole directory of this process, so the font cache goes with it.
    std::filesystem::remove_all(std::filesystem::path(fontConfig).parent_path(), ignored);
    return result;
}
