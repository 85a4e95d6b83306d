// Every served answer the fuzzer once found troublesome, and a few written by hand, replayed as a download job.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "served_bytes.h"
#include "transfer_fixture.h"

namespace {

TEST(ResponseRegressions, EveryKeptAnswerLeavesTheMirrorSound) {
    int replayed = 0;
    for (const auto& file : std::filesystem::directory_iterator(RAVEL_RESPONSE_REGRESSIONS)) {
        std::ifstream in(file.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(replayServedBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "") << file.path();
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

}  // namespace
