// The test entry for window tests: the toolkit opened once on the offscreen platform.
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/toolkit/startup.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    if (!openToolkit(argc, argv)) {
        std::fprintf(stderr, "no display platform for the window toolkit\n");
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    closeToolkit();
    return result;
}
