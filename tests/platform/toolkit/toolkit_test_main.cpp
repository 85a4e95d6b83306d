// Runs the toolkit tests inside one opened toolkit, on Qt's offscreen platform.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/toolkit/startup.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::filesystem::create_directories(RAVEL_TOOLKIT_SHOTS);
    if (!openToolkit(argc, argv)) {
        std::fputs("the toolkit could not be opened\n", stderr);
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    closeToolkit();
    return result;
}
