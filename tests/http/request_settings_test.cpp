// Request path encoding and the repository server setting.
#include <gtest/gtest.h>

#include <string>

#include "http/repository_server.h"
#include "http/request_path.h"

namespace {

TEST(RequestPathTest, EncodesEveryByteAPathMayNotHold) {
    const struct {
        std::string path;
        std::string target;
    } cases[] = {
        {"share/FULLINDEX.readme", "/share/FULLINDEX.readme"},
        {"share/game/puzzle/x-1_2.~!$&'()*+,;=:@.lha", "/share/game/puzzle/x-1_2.~!$&'()*+,;=:@.lha"},
        {"share/a b.lha", "/share/a%20b.lha"},
        {"share/100%.lha", "/share/100%25.lha"},
        {"share/a#b?c\"d", "/share/a%23b%3Fc%22d"},
        {std::string("share/\x01\x7f\n", 9), "/share/%01%7F%0A"},
        {"share/caf\xc3\xa9", "/share/caf%C3%A9"},
        {"", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(encodeRequestPath(c.path), c.target) << c.path;
}

TEST(RequestPathTest, KeepsARedirectTargetsEscapesAndQueryButDropsItsFragment) {
    EXPECT_EQ(encodeRedirectTarget("share/a%20b.lha?x=1#part"), "/share/a%20b.lha?x=1");
    EXPECT_EQ(encodeRedirectTarget("share/a b\x80"), "/share/a%20b%80");
    EXPECT_EQ(encodeRedirectTarget(""), "/");
}

TEST(RepositoryServerTest, ReadsHostAndOptionalPort) {
    const struct {
        const char* setting;
        bool valid;
        const char* host;
        UWORD port;
    } cases[] = {
        {"example.org", true, "example.org", 80},
        {"127.0.0.1:8080", true, "127.0.0.1", 8080},
        {"h:65535", true, "h", 65535},
        {"h:0", false, "", 0},
        {"h:65536", false, "", 0},
        {"h:", false, "", 0},
        {"h:8x", false, "", 0},
        {":80", false, "", 0},
        {"", false, "", 0},
    };
    for (const auto& c : cases) {
        const auto server = parseRepositoryServer(c.setting);
        ASSERT_EQ(server.has_value(), c.valid) << c.setting;
        if (!server) continue;
        EXPECT_EQ(server->host, c.host);
        EXPECT_EQ(server->port, c.port);
    }
    EXPECT_TRUE(repositoryServer(nullptr).has_value()) << "the build-time default must be a valid setting";
}

}  // namespace
