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

TEST(RepositoryServerTest, ReadsSchemeHostAndPortAndRefusesAnythingElseWithItsReason) {
    using P = ServerSettingProblem;
    const struct {
        std::string setting;
        P problem;
        const char* host;
        UWORD port;
        bool secure;
    } cases[] = {
        {"example.org", P::None, "example.org", 80, false},
        {"127.0.0.1:8080", P::None, "127.0.0.1", 8080, false},
        {"h:65535", P::None, "h", 65535, false},
        {"127.0.0.1/", P::None, "127.0.0.1", 80, false},
        {"http://127.0.0.1", P::None, "127.0.0.1", 80, false},
        {"http://127.0.0.1:18602/", P::None, "127.0.0.1", 18602, false},
        {"https://127.0.0.1", P::None, "127.0.0.1", 443, true},
        {"https://127.0.0.1:18602", P::None, "127.0.0.1", 18602, true},
        {"HTTPS://mirror-1.example_org.net:8443/", P::None, "mirror-1.example_org.net", 8443, true},
        {"", P::Empty, "", 0, false},
        {"ftp://127.0.0.1", P::OtherScheme, "", 0, false},
        {"httpx://127.0.0.1", P::OtherScheme, "", 0, false},
        {"://127.0.0.1", P::OtherScheme, "", 0, false},
        {"https://me:secret@127.0.0.1", P::UserInfo, "", 0, false},
        {"me@127.0.0.1", P::UserInfo, "", 0, false},
        {"https://127.0.0.1/share", P::Path, "", 0, false},
        {"127.0.0.1:80//", P::Path, "", 0, false},
        {"http://127.0.0.1?x", P::Path, "", 0, false},
        {"http://127.0.0.1#x", P::Path, "", 0, false},
        {"https://", P::EmptyHost, "", 0, false},
        {"https://:443", P::EmptyHost, "", 0, false},
        {":80", P::EmptyHost, "", 0, false},
        {"/", P::EmptyHost, "", 0, false},
        {"http:/127.0.0.1", P::Path, "", 0, false},
        {"https:127.0.0.1", P::BadPort, "", 0, false},
        {"127.0.0.1 ", P::BadHost, "", 0, false},
        {" 127.0.0.1", P::BadHost, "", 0, false},
        {"a b", P::BadHost, "", 0, false},
        {"[::1]:8080", P::None, "::1", 8080, false},
        {"https://[2001:db8::7]/", P::None, "2001:db8::7", 443, true},
        {"[1:2:3:4:5:6:7:8]", P::None, "1:2:3:4:5:6:7:8", 80, false},
        {"[::ffff:192.0.2.1]:81", P::None, "::ffff:192.0.2.1", 81, false},
        {"[::]", P::None, "::", 80, false},
        {"[::1", P::BadHost, "", 0, false},
        {"[::1]x", P::BadHost, "", 0, false},
        {"[::1]:", P::BadPort, "", 0, false},
        {"[]", P::BadHost, "", 0, false},
        {"[example.org]", P::BadHost, "", 0, false},
        {"[1:2:3:4:5:6:7:8:9]", P::BadHost, "", 0, false},
        {"[1::2::3]", P::BadHost, "", 0, false},
        {"[12345::1]", P::BadHost, "", 0, false},
        {"[fe80::1%eth0]", P::BadHost, "", 0, false},
        {"[::1.2.3]", P::BadHost, "", 0, false},
        {"[::1.2.3.256]", P::BadHost, "", 0, false},
        {"::1", P::EmptyHost, "", 0, false},
        {"a..b", P::BadHost, "", 0, false},
        {".a", P::BadHost, "", 0, false},
        {"a.", P::BadHost, "", 0, false},
        {std::string("a\0b", 3), P::BadHost, "", 0, false},
        {"caf\xc3\xa9.org", P::BadHost, "", 0, false},
        {std::string(64, 'a') + ".org", P::BadHost, "", 0, false},
        {std::string(63, 'a') + ".org", P::None, nullptr, 80, false},
        {std::string(251, 'a').insert(63, ".").insert(127, ".").insert(191, "."), P::BadHost, "", 0, false},
        {"h:0", P::BadPort, "", 0, false},
        {"h:65536", P::BadPort, "", 0, false},
        {"h:", P::BadPort, "", 0, false},
        {"h:8x", P::BadPort, "", 0, false},
        {"h:+80", P::BadPort, "", 0, false},
        {"h:80:81", P::BadPort, "", 0, false},
        {"https://127.0.0.1:443:", P::BadPort, "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        ServerSettingProblem problem = P::Empty;
        const auto server = parseRepositoryServer(c.setting, &problem);
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(serverSettingRefusal(c.setting).empty(), c.problem == P::None);
        ASSERT_EQ(server.has_value(), c.problem == P::None);
        if (!server) continue;
        // Nothing but a plain name or address may reach the resolver.
        EXPECT_TRUE(isResolvableHostName(server->host) || isIPv6Address(server->host));
        if (c.host) {
            EXPECT_EQ(server->host, c.host);
        }
        EXPECT_EQ(server->port, c.port);
        EXPECT_EQ(server->secure, c.secure);
    }
    EXPECT_TRUE(repositoryServer(nullptr).has_value()) << "the build-time default must be a valid setting";
}

TEST(RepositoryServerTest, EveryRefusalHasASentence) {
    for (ServerSettingProblem problem :
         {ServerSettingProblem::Empty, ServerSettingProblem::OtherScheme, ServerSettingProblem::UserInfo,
          ServerSettingProblem::Path, ServerSettingProblem::EmptyHost, ServerSettingProblem::BadHost,
          ServerSettingProblem::BadPort}) {
        const std::string text = serverSettingProblemText(problem);
        ASSERT_FALSE(text.empty()) << int(problem);
        EXPECT_TRUE(text[0] >= 'A' && text[0] <= 'Z') << text;
    }
    EXPECT_EQ(serverSettingProblemText(ServerSettingProblem::None), "");
}

TEST(RepositoryServerTest, NamesTheServerWithThePortOnlyWhenItIsNotTheSchemesOwn) {
    EXPECT_EQ(serverText(RepositoryServer{"127.0.0.1", 80, false}), "127.0.0.1");
    EXPECT_EQ(serverText(RepositoryServer{"127.0.0.1", 8080, false}), "127.0.0.1:8080");
    EXPECT_EQ(serverText(RepositoryServer{"127.0.0.1", 443, true}), "https://127.0.0.1");
    EXPECT_EQ(serverText(RepositoryServer{"127.0.0.1", 80, true}), "https://127.0.0.1:80");
    EXPECT_EQ(serverText(RepositoryServer{"127.0.0.1", 443, false}), "127.0.0.1:443");
    EXPECT_EQ(serverText(RepositoryServer{"::1", 8080, false}), "[::1]:8080");
    EXPECT_EQ(serverText(RepositoryServer{"2001:db8::7", 443, true}), "https://[2001:db8::7]");
}

}  // namespace
