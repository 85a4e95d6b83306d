// Proxies: the settings and no_proxy lists, and downloads through a forwarding proxy on loopback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "http/download_jobs.h"
#include "http/proxy_setting.h"
#include "http/transfer_report.h"
#include "platform/dos/dos_testing.h"
#include "script_server.h"
#include "socket_peer.h"
#include "test_proxy.h"
#include "transfer_fixture.h"

namespace {

TEST(ProxySettingTest, ReadsHostPortAndCredentialsAndRefusesOtherSchemes) {
    const struct {
        const char* setting;
        bool valid;
        const char* host;
        UWORD port;
        const char* credentials;
    } cases[] = {
        {"http://proxy.example:3128", true, "proxy.example", 3128, ""},
        {"proxy.example:8080/", true, "proxy.example", 8080, ""},
        {"proxy.example", true, "proxy.example", 1080, ""},
        {"HTTP://me:se%40cret@10.0.0.1:3128", true, "10.0.0.1", 3128, "me:se@cret"},
        {"http://me@proxy", true, "proxy", 1080, "me:"},
        {"http://[::1]:3128", true, "::1", 3128, ""},
        {"http://[::1]", true, "::1", 1080, ""},
        {"socks5://proxy:1080", false, "", 0, ""},
        {"https://proxy:443", false, "", 0, ""},
        {"http://proxy:99999", false, "", 0, ""},
        {"http://proxy/path", false, "", 0, ""},
        {"", false, "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        const std::optional<ProxySetting> proxy = parseProxySetting(c.setting);
        ASSERT_EQ(proxy.has_value(), c.valid);
        if (!proxy) continue;
        EXPECT_EQ(proxy->host, c.host);
        EXPECT_EQ(proxy->port, c.port);
        EXPECT_EQ(proxy->credentials, c.credentials);
        EXPECT_EQ(proxy->text().find('@'), std::string::npos) << "the credentials are never shown";
    }
}

TEST(ProxySettingTest, NoProxyNamesHostsDomainsAndEverything) {
    const struct {
        const char* list;
        const char* host;
        bool bypasses;
    } cases[] = {
        {"*", "anything.example", true},
        {"example.org", "example.org", true},
        {"example.org", "a.example.org", true},
        {".example.org", "a.b.example.org", true},
        {".example.org", "example.org", true},
        {"example.org", "badexample.org", false},
        {"EXAMPLE.org", "mirror.Example.ORG", true},
        {"localhost, 127.0.0.1 ,::1", "127.0.0.1", true},
        {"localhost,127.0.0.1,[::1]", "::1", true},
        {"127.0.0.1", "127.0.0.10", false},
        {"", "example.org", false},
        {",,", "example.org", false},
        {"a.example.org", "example.org", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + c.host);
        EXPECT_EQ(bypassesProxy(c.list, c.host), c.bypasses);
    }
}

TEST(ProxySettingTest, BasicCredentialsAreBase64) {
    EXPECT_EQ(basicAuthorization("Aladdin:open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(basicAuthorization("a:"), "Basic YTo=");
    EXPECT_EQ(basicAuthorization("ab:c"), "Basic YWI6Yw==");
}

// Sets the proxy variables for one test and restores the environment after it.
class ProxyTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        for (const char* name : names) {
            const char* value = std::getenv(name);
            saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    void TearDown() override {
        for (size_t i = 0; i < names.size(); ++i) {
            if (saved[i])
                ::setenv(names[i], saved[i]->c_str(), 1);
            else
                ::unsetenv(names[i]);
        }
        TransferTest::TearDown();
    }
    static std::string at(const TestProxy& proxy) { return "http://127.0.0.1:" + std::to_string(proxy.port()); }

private:
    std::vector<const char*> names = {"http_proxy", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"};
    std::vector<std::optional<std::string>> saved;
};

std::string firstLine(const std::string& head) { return head.substr(0, head.find("\r\n")); }

TEST_F(ProxyTest, APlainServerIsAskedThroughHttpProxyWithTheWholeUrlAndTheCredentials) {
    ScriptServer server({{contentLengthResponse("through the proxy")}});
    TestProxy proxy;
    ::setenv("http_proxy", ("http://me:se%40cret@127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    TempDir mirror;
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    ASSERT_EQ(downloadFile(*app, "game", "x.lha", recordProgress), 1) << transferFailureText(app->lastTransfer);
    EXPECT_EQ(readFile(mirror.path() + "game/x.lha"), "through the proxy");
    ASSERT_EQ(proxy.requests().size(), 1u);
    const std::string head = proxy.requests()[0];
    EXPECT_EQ(firstLine(head), "GET http://127.0.0.1:" + std::to_string(server.port()) + "/share/game/x.lha HTTP/1.1");
    EXPECT_NE(head.find("\r\nProxy-Authorization: Basic bWU6c2VAY3JldA==\r\n"), std::string::npos) << head;
    EXPECT_EQ(firstLine(server.requests(1)[0]), "GET /share/game/x.lha HTTP/1.1") << "the origin gets the path";
}

TEST_F(ProxyTest, NoProxyAndTheOtherSchemesVariableLeaveTheServerDirect) {
    ScriptServer server({{contentLengthResponse("direct")}, {contentLengthResponse("direct")}});
    TestProxy proxy;
    TempDir mirror;
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    ::setenv("https_proxy", at(proxy).c_str(), 1);
    ASSERT_EQ(downloadFile(*app, "", "a.lha", recordProgress), 1);
    app->keptConnection.reset();
    ::setenv("http_proxy", at(proxy).c_str(), 1);
    ::setenv("no_proxy", "localhost,127.0.0.1", 1);
    ASSERT_EQ(downloadFile(*app, "", "b.lha", recordProgress), 1);
    EXPECT_TRUE(proxy.requests().empty());
}

TEST_F(ProxyTest, ThePreferencesProxyHoldsOverTheEnvironment) {
    ScriptServer server({{contentLengthResponse("via prefs")}});
    TestProxy proxy;
    ::setenv("http_proxy", "http://127.0.0.1:1", 1);
    TempDir mirror;
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    app->prefs->proxy = at(proxy);
    ASSERT_EQ(downloadFile(*app, "", "a.lha", recordProgress), 1) << transferFailureText(app->lastTransfer);
    EXPECT_EQ(proxy.requests().size(), 1u);
}

TEST_F(ProxyTest, AProxyThatRefusesOrCannotBeReachedSaysSoAndNamesTheProxy) {
    ScriptServer server({});
    TestProxy refusing("407 Proxy Authentication Required");
    const RefusingPort closed;
    const struct {
        std::string proxy;
        TransferError code;
        std::string words;
    } cases[] = {
        {at(refusing), TRANSFER_PROXY_REFUSED,
         "The proxy 127.0.0.1:" + std::to_string(refusing.port()) + " refused the connection to https://127.0.0.1:" +
             std::to_string(server.port()) + " (407)"},
        {"http://127.0.0.1:" + std::to_string(closed.port()), TRANSFER_NO_PROXY_CONNECTION,
         "Could not connect to the proxy 127.0.0.1:" + std::to_string(closed.port()) +
             " — check RAVELPORTPROXY or https_proxy and http_proxy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proxy);
        ::setenv("https_proxy", c.proxy.c_str(), 1);
        TempDir mirror;
        writeFile(mirror.path() + "a.lha", "the earlier file");
        auto app = makeApp(mirror.path(), "https://127.0.0.1:" + std::to_string(server.port()));
        EXPECT_EQ(downloadFile(*app, "", "a.lha", recordProgress), 0);
        EXPECT_EQ(app->lastTransfer.code, c.code);
        EXPECT_EQ(transferFailureText(app->lastTransfer), c.words);
        EXPECT_EQ(readFile(mirror.path() + "a.lha"), "the earlier file");
        dosTakeConsole();
    }
    EXPECT_EQ(server.connectionCount(), 0u) << "the server is never asked past the proxy";
}

}  // namespace
