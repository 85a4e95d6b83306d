// The download jobs over HTTPS against nginx with TLS on loopback: whole files, refused certificates, redirects, resuming.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "http/download_batch.h"
#include "http/download_jobs.h"
#include "http/http_connection.h"
#include "http/multiplexed_batch.h"
#include "http/transfer_report.h"
#include "platform/dos/dos_testing.h"
#include "platform/net/tls_testing.h"
#include "repository/partial_file.h"
#include "script_server.h"
#include "test_proxy.h"
#include "tls_servers.h"
#include "transfer_fixture.h"

namespace {

// The repository, the certificates and one nginx for each certificate, made by the first test
// that needs them and ended with the test program.
struct SecureRepository {
    // Declared first and therefore destroyed last: the servers read their pages from it and work
    // inside it, so they have to end before it is deleted.
    TempDir directory;
    TestCertificates certificates;
    // The sizes listed here are the true lengths of archive and spaced below; change them
    // together.
    std::string index = "game/puzzle x.lha 3000000 : A puzzle\nutil my file.lha 4096 : Spaces in the name\n";
    std::string archive = randomBytes(3000000, 11);
    std::string spaced = randomBytes(4096, 12);
    std::string text;
    // Holds one server for each name given to with(). As the last member it is destroyed first,
    // while the directory is still there.
    std::map<std::string, std::unique_ptr<TlsNginx>> servers;

    // Nothing can be asserted here, so a failure to make the certificates stays in
    // certificates.error until SetUp looks at it. The text comes to 142,890 bytes, enough to
    // arrive in many reads; it is served through SSI, where nginx does not know the final length
    // in advance and answers in chunks.
    SecureRepository() {
        certificates = makeTestCertificates(directory.path() + "certificates");
        for (int line = 0; line < 4000; ++line) text += "Line " + std::to_string(line) + " of a text served with SSI\n";
        writeFile(www() + "share/FULLINDEX.readme", index);
        writeFile(www() + "share/game/puzzle/x.lha", archive);
        writeFile(www() + "share/util/my file.lha", spaced);
        writeFile(www() + "share/ssi/chunked.txt", text);
    }
    std::string www() const { return directory.path() + "www/"; }

    // nginx with the certificate, also answering plain HTTP; plain requests below /share/secure/
    // are sent over to TLS, TLS requests below /share/plain/ back to plain HTTP.
    const TlsNginx& with(const std::string& name, const ServerCertificate& certificate) {
        // The lookup creates an empty slot for a new name, and the reference lets the server be
        // stored in it without a second lookup.
        std::unique_ptr<TlsNginx>& server = servers[name];
        if (!server) {
            TlsNginxSettings settings;
            settings.root = www();
            settings.workDirectory = directory.path() + "nginx-" + name;
            settings.certificate = certificate;
            settings.plainHttp = true;
            settings.serverDirectives =
                "    location /share/secure/ {\n"
                "      if ($scheme = http) { return 301 https://127.0.0.1:$tls_port/share/game/puzzle/x.lha; }\n"
                "    }\n"
                "    location /share/plain/ {\n"
                "      if ($scheme = https) { return 302 http://127.0.0.1:$plain_port/share/game/puzzle/x.lha; }\n"
                "    }\n"
                "    location /share/ssi/ { ssi on; ssi_types *; }\n";
            server = std::make_unique<TlsNginx>(settings);
        }
        return *server;
    }
    const TlsNginx& good() { return with("good", certificates.good); }
};

SecureRepository& repository() {
    // Built on the first call and shared from then on, so the certificates are made once for the
    // whole program and not once per test.
    static SecureRepository shared;
    return shared;
}

std::string secureServer(unsigned short port) { return "https://127.0.0.1:" + std::to_string(port); }

class HttpsTest : public TransferTest {
protected:
    // GoogleTest builds a new fixture for each test, so every test starts with an empty mirror,
    // while the servers are shared.
    TempDir mirror;
    std::optional<std::string> savedCertFile;

    void SetUp() override {
        TransferTest::SetUp();
        // The servers here are real processes that answer in real time, so the waits of the jobs
        // have to be real as well. This comes after the base SetUp so that its setting is the one
        // that holds.
        dosUseVirtualClock(false);
        ASSERT_EQ(repository().certificates.error, "");
        // Copied into a string, because the pointer from getenv may no longer be valid once a test
        // has changed the variable.
        if (const char* before = std::getenv("SSL_CERT_FILE")) savedCertFile = before;
    }
    void TearDown() override {
        // A variable that was not set before is removed and not left empty, so later tests find
        // the environment as it was.
        if (savedCertFile)
            setenv("SSL_CERT_FILE", savedCertFile->c_str(), 1);
        else
            unsetenv("SSL_CERT_FILE");
        TransferTest::TearDown();
    }
    // The jobs' record for the server, trusting the test CA through RAVELPORTCAFILE.
    std::unique_ptr<AppContext> secureApp(const std::string& server) {
        auto app = makeApp(mirror.path(), server);
        app->prefs->caFile = repository().certificates.caFile;
        return app;
    }
};

TEST_F(HttpsTest, TheIndexAndFilesArriveByteIdenticalOverOneKeptSecureConnection) {
    const TlsNginx& server = repository().good();
    ASSERT_EQ(server.error(), "");
    auto app = secureApp(secureServer(server.port()));

    // The job returns 1 for success. The console text after << is taken only if the assertion
    // fails, so in a good run the console stays untouched for the check at the end of the test.
    ASSERT_EQ(downloadIndex(*app, recordProgress), 1) << dosTakeConsole();
    EXPECT_EQ(readFile(mirror.path() + "FULLINDEX.readme"), repository().index);
    ASSERT_NE(app->keptConnection, nullptr) << "nginx keeps the connection alive";
    // Remembered to compare with the connection kept after the last file; a job that had connected
    // anew would have put another object in its place.
    const HttpConnection* kept = app->keptConnection.get();
    EXPECT_NE(kept->tls, nullptr);
    EXPECT_EQ(downloadFile(*app, "game/puzzle", "x.lha", recordProgress), 1);
    EXPECT_EQ(readFile(mirror.path() + "game/puzzle/x.lha"), repository().archive);
    EXPECT_EQ(downloadFile(*app, "util", "my file.lha", recordProgress), 1);
    EXPECT_EQ(readFile(mirror.path() + "util/my file.lha"), repository().spaced);
    // The chunked answer has no Content-Length, so its end has to be found in the chunks
    // themselves for the connection to stay usable and be kept.
    EXPECT_EQ(downloadFile(*app, "ssi", "chunked.txt", recordProgress), 1);
    EXPECT_EQ(readFile(mirror.path() + "ssi/chunked.txt"), repository().text);
    EXPECT_EQ(app->keptConnection.get(), kept) << "every file came over the first connection";
    EXPECT_EQ(app->lastTransfer.server, secureServer(server.port()));
    EXPECT_EQ(dosTakeConsole(), "");
}

// Keeps what a batch tells of its files.
struct EndedFiles final : BatchListener {
    // Filled in the order in which the files end, which need not be the order of the list. That is
    // enough here, as the same result is expected for each file.
    std::vector<LONG> results;
    void fileEnded(std::size_t, LONG result, std::optional<BatchHalt>) override { results.push_back(result); }
    void fileUnderWay(std::size_t) override {}
    LONG fetchAlone(std::size_t, QUAD) override { return 0; }
};

// Each connection of a batch has its TLS session of its own; the later ones resume the first's.
TEST_F(HttpsTest, ABatchOnSeveralSecureConnectionsGetsItsFilesWholeAndResumesTheFirstSession) {
    const TlsNginx& server = repository().good();
    ASSERT_EQ(server.error(), "");
    auto app = secureApp(secureServer(server.port()));
    // Eight entries name three different files, so there is work for all four connections and the
    // same target is written more than once. The -1 stands for the size of chunked.txt, which is
    // not given beforehand; the other two give their exact sizes.
    const std::vector<BatchFile> files = {
        {"game/puzzle", "x.lha", static_cast<QUAD>(repository().archive.size()), false, 3000000},
        {"util", "my file.lha", static_cast<QUAD>(repository().spaced.size()), false, 4096},
        {"ssi", "chunked.txt", -1, false, 1000},
        {"game/puzzle", "x.lha", static_cast<QUAD>(repository().archive.size()), false, 3000000},
        {"util", "my file.lha", static_cast<QUAD>(repository().spaced.size()), false, 4096},
        {"ssi", "chunked.txt", -1, false, 1000},
        {"game/puzzle", "x.lha", static_cast<QUAD>(repository().archive.size()), false, 3000000},
        {"util", "my file.lha", static_cast<QUAD>(repository().spaced.size()), false, 4096}};
    EndedFiles ended;
    // The counter runs for the whole program, and earlier tests may have raised it, so only the
    // difference over this batch is judged.
    const long resumedBefore = tlsTestingResumedHandshakes();
    // The begin and end calls enclose the run, and the results are looked at only after the batch
    // has been ended.
    beginDownloadBatch(*app);
    runMultiplexedBatch(*app, files, 4, recordProgress, ended);
    endDownloadBatch(*app);
    // One result of 1 for each of the eight entries: a file left out or reported twice would
    // change the length of the list and fail as well.
    EXPECT_EQ(ended.results, std::vector<LONG>(files.size(), 1));
    EXPECT_EQ(readFile(mirror.path() + "game/puzzle/x.lha"), repository().archive);
    EXPECT_EQ(readFile(mirror.path() + "util/my file.lha"), repository().spaced);
    EXPECT_EQ(readFile(mirror.path() + "ssi/chunked.txt"), repository().text);
    EXPECT_GE(tlsTestingResumedHandshakes() - resumedBefore, 1) << "the connections after the first resumed its session";
    EXPECT_EQ(dosTakeConsole(), "");
    app.reset();
}

TEST_F(HttpsTest, AFileArrivesThroughAProxysTunnelWithTheServersCertificateVerified) {
    const TlsNginx& server = repository().good();
    ASSERT_EQ(server.error(), "");
    TestProxy proxy;
    const char* before = std::getenv("https_proxy");
    // The old value is copied before setenv replaces it, since the pointer from getenv may not
    // outlive that call.
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("https_proxy", ("127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    auto app = secureApp(secureServer(server.port()));
    EXPECT_EQ(downloadFile(*app, "game/puzzle", "x.lha", recordProgress), 1) << transferFailureText(app->lastTransfer);
    EXPECT_EQ(readFile(mirror.path() + "game/puzzle/x.lha"), repository().archive);
    // The proxy sees a single request, the CONNECT. What follows in the tunnel is encrypted
    // between the client and nginx, so the GET does not show up here.
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].substr(0, proxy.requests()[0].find("\r\n")),
              "CONNECT 127.0.0.1:" + std::to_string(server.port()) + " HTTP/1.1");
    // A certificate for another host fails through the tunnel as it does direct.
    app->keptConnection.reset();
    // The kept connection was dropped just before, so this job has to open a new tunnel and verify
    // a certificate again. The name "other" is a key of its own in with(), so this is a different
    // nginx from the "other-host" one in the next test.
    app->prefs->server = "https://localhost:" + std::to_string(repository().with("other", repository().certificates.otherHost).port());
    EXPECT_EQ(downloadFile(*app, "game/puzzle", "x.lha", recordProgress), 0);
    EXPECT_EQ(app->lastTransfer.code, TRANSFER_CERTIFICATE_OTHER_HOST);
    if (saved)
        setenv("https_proxy", saved->c_str(), 1);
    else
        unsetenv("https_proxy");
    // Takes the line that the refused download left on the console.
    dosTakeConsole();
}

TEST_F(HttpsTest, EachCertificateThatFailsVerificationEndsTheJobWithItsLineAndWords) {
    SecureRepository& shared = repository();
    const struct {
        const char* server;
        // A pointer to member, because the table names the certificate while its files are only
        // made at run time; it is resolved with .* against the shared certificates.
        const ServerCertificate TestCertificates::*certificate;
        // False only in the first row, where the certificate is valid and the missing trust is
        // thus the sole ground for refusal. In the others the test CA is trusted, so that the
        // refusal comes from the fault the row names.
        bool trustTestCa;
        TransferError code;
        const char* consoleLine;
        const char* words;  // after "The certificate of https://127.0.0.1:PORT "
    } refusals[] = {
        {"good", &TestCertificates::good, false, TRANSFER_CERTIFICATE_NOT_TRUSTED, "Certificate not trusted\n",
         "is not trusted — a private CA goes in RAVELPORTCAFILE"},
        {"expired", &TestCertificates::expired, true, TRANSFER_CERTIFICATE_EXPIRED, "Certificate has expired\n",
         "has expired or is not valid yet"},
        {"not-yet-valid", &TestCertificates::notYetValid, true, TRANSFER_CERTIFICATE_EXPIRED,
         "Certificate has expired\n", "has expired or is not valid yet"},
        {"other-host", &TestCertificates::otherHost, true, TRANSFER_CERTIFICATE_OTHER_HOST,
         "Certificate is for another host\n", "is for another host"},
        {"self-signed", &TestCertificates::selfSigned, true, TRANSFER_CERTIFICATE_SELF_SIGNED,
         "Certificate is self-signed\n", "is self-signed and not trusted"},
    };
    // Stands for a file from an earlier download; each refusal in the loop has to leave it as it
    // is.
    writeFile(mirror.path() + "game/puzzle/x.lha", "the earlier file");
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.server);
        // The row "good" gets the nginx that the other tests already use, as the name is the same;
        // the others get a server each.
        const TlsNginx& server = shared.with(refusal.server, shared.certificates.*refusal.certificate);
        ASSERT_EQ(server.error(), "");
        auto app = makeApp(mirror.path(), secureServer(server.port()));
        if (refusal.trustTestCa) app->prefs->caFile = shared.certificates.caFile;
        EXPECT_EQ(downloadIndex(*app, recordProgress), 0);
        EXPECT_EQ(dosTakeConsole(), std::string("FULLINDEX.readme: ") + refusal.consoleLine);
        EXPECT_EQ(downloadFile(*app, "game/puzzle", "x.lha", recordProgress), 0);
        // The line is the path below the mirror, a colon and the reason: the row "expired" gives
        // "game/puzzle/x.lha: Certificate has expired".
        EXPECT_EQ(dosTakeConsole(), std::string("game/puzzle/x.lha: ") + refusal.consoleLine);
        EXPECT_EQ(app->lastTransfer.code, refusal.code);
        EXPECT_EQ(transferFailureText(app->lastTransfer),
                  "The certificate of " + secureServer(server.port()) + " " + refusal.words);
        EXPECT_EQ(app->keptConnection, nullptr);
        EXPECT_FALSE(readFile(mirror.path() + "FULLINDEX.readme").has_value());
        EXPECT_EQ(readFile(mirror.path() + "game/puzzle/x.lha"), "the earlier file");
        // The listing shows that no partial file was left beside the earlier one, which the
        // comparison of contents alone would not reveal.
        EXPECT_EQ(listDirectory(mirror.path() + "game/puzzle/"), std::vector<std::string>{"x.lha"});
    }
}

TEST_F(HttpsTest, TheSystemsTrustStoreAsSslCertFileNamesItServesAsWellAndAnUnreadableCaFileIsSaidSo) {
    const TlsNginx& server = repository().good();
    ASSERT_EQ(server.error(), "");
    // The test CA is named through the environment alone; unlike secureApp, this test does not
    // fill in prefs->caFile for the first job.
    setenv("SSL_CERT_FILE", repository().certificates.caFile.c_str(), 1);
    auto app = makeApp(mirror.path(), secureServer(server.port()));
    EXPECT_EQ(downloadFile(*app, "util", "my file.lha", recordProgress), 1) << dosTakeConsole();
    EXPECT_EQ(readFile(mirror.path() + "util/my file.lha"), repository().spaced);
    // Removed so that the jobs below depend on their caFile; TearDown puts back the value from
    // before the test.
    unsetenv("SSL_CERT_FILE");

    // Two ways of being unreadable: a path where nothing exists, and a file that can be opened but
    // holds random bytes and no certificate. The second is the file downloaded above, so the order
    // of the two halves matters.
    for (const std::string& caFile : {mirror.path() + "missing.pem", mirror.path() + "util/my file.lha"}) {
        SCOPED_TRACE(caFile);
        auto unreadable = makeApp(mirror.path(), secureServer(server.port()));
        unreadable->prefs->caFile = caFile;
        EXPECT_EQ(downloadIndex(*unreadable, recordProgress), 0);
        EXPECT_EQ(dosTakeConsole(), "FULLINDEX.readme: Certificate file unreadable\n");
        // A CA file that cannot be used ends the job with a code of its own and not as an
        // untrusted certificate, so the message points at the setting and not at the server.
        EXPECT_EQ(unreadable->lastTransfer.code, TRANSFER_CA_FILE_UNREADABLE);
    }
}

TEST_F(HttpsTest, APlainRequestSentOverToHttpsIsFollowedAndASecureOneSentBackToHttpIsRefused) {
    const TlsNginx& server = repository().good();
    ASSERT_EQ(server.error(), "");
    // The job starts at the plain port with the test CA already set, because the redirect leads to
    // the TLS port, where the certificate is verified as usual.
    auto plain = secureApp(loopbackServer(server.plainPort()));
    EXPECT_EQ(downloadFile(*plain, "secure", "x.lha", recordProgress), 1) << dosTakeConsole();
    // The file is stored under the name that was asked for, secure/x.lha, although the bytes come
    // from game/puzzle/x.lha on the server.
    EXPECT_EQ(readFile(mirror.path() + "secure/x.lha"), repository().archive);
    // After the redirect, the record names the server that delivered the file and not the one in
    // the settings.
    EXPECT_EQ(plain->lastTransfer.server, secureServer(server.port()));

    writeFile(mirror.path() + "plain/x.lha", "the earlier file");
    auto secure = secureApp(secureServer(server.port()));
    EXPECT_EQ(downloadFile(*secure, "plain", "x.lha", recordProgress), 0);
    EXPECT_EQ(secure->lastTransfer.code, TRANSFER_REDIRECT_TO_PLAIN_HTTP);
    // The status of the refused redirect is kept, so the failure can be told from one where no
    // answer came at all.
    EXPECT_EQ(secure->lastTransfer.httpStatus, 302);
    EXPECT_EQ(dosTakeConsole(), "plain/x.lha: Redirect to plain http refused\n");
    const std::string target = "http://127.0.0.1:" + std::to_string(server.plainPort()) + "/share/game/puzzle/x.lha";
    EXPECT_EQ(transferFailureText(secure->lastTransfer),
              secureServer(server.port()) + " redirected to plain http (" + target +
                  "); a secure setting is never given up for it");
    EXPECT_EQ(readFile(mirror.path() + "plain/x.lha"), "the earlier file");
    EXPECT_EQ(listDirectory(mirror.path() + "plain/"), std::vector<std::string>{"x.lha"});
}

TEST_F(HttpsTest, ADownloadCutOffOverTlsKeepsItsBytesAndTheNextFetchesOnlyTheRest) {
    const TlsNginx& server = repository().good();
    ASSERT_EQ(server.error(), "");
    const std::string target = mirror.path() + "game/puzzle/x.lha";
    {
        // The cut comes far into the body, whatever the handshake and the header block took.
        CuttingRelay relay(server.port(), 2000000);
        // The job talks to the relay's port, and the certificate still matches, since it is
        // verified against the host and not the port. This app ends with the block, so the second
        // job starts from the file on disk alone.
        auto app = secureApp(secureServer(relay.port()));
        EXPECT_EQ(downloadFile(*app, "game/puzzle", "x.lha", recordProgress), 0);
        EXPECT_EQ(app->lastTransfer.code, TRANSFER_RECEIVE_FAILED);
        dosTakeConsole();
    }
    const std::optional<std::string> partial = readFile(mirror.path() + "game/puzzle/" + partialFileName("x.lha"));
    ASSERT_TRUE(partial.has_value());
    // The relay counts the bytes it passes on, and TLS adds its own, so the size of the partial
    // file cannot be given exactly; more than a million proves that the cut came well inside the
    // body.
    ASSERT_GT(partial->size(), 1000000u);
    // What was kept must be an exact beginning of the archive, as the next job appends to it
    // without fetching it again.
    EXPECT_EQ(*partial, repository().archive.substr(0, partial->size()));
    EXPECT_FALSE(readFile(target).has_value());

    auto app = secureApp(secureServer(server.port()));
    EXPECT_EQ(downloadFile(*app, "game/puzzle", "x.lha", recordProgress), 1) << dosTakeConsole();
    EXPECT_EQ(readFile(target), repository().archive);
    // 206 shows that the server sent a part and not the whole file. The byte count covers this
    // transfer only: with 1,900,000 bytes kept, it would be 1,100,000.
    EXPECT_EQ(app->lastTransfer.httpStatus, 206);
    EXPECT_EQ(app->lastTransfer.bytes, static_cast<QUAD>(repository().archive.size() - partial->size()));
    // After success the partial file is gone and only the finished one remains.
    EXPECT_EQ(listDirectory(mirror.path() + "game/puzzle/"), std::vector<std::string>{"x.lha"});
}

TEST_F(HttpsTest, APlainHttpServerAtAnHttpsSettingIsSaidToAnswerWithoutTls) {
    const TlsNginx& server = repository().good();
    ASSERT_EQ(server.error(), "");
    auto app = secureApp(secureServer(server.plainPort()));
    EXPECT_EQ(downloadIndex(*app, recordProgress), 0);
    EXPECT_EQ(dosTakeConsole(), "FULLINDEX.readme: Server does not speak TLS\n");
    EXPECT_EQ(app->lastTransfer.code, TRANSFER_NOT_TLS);
    EXPECT_EQ(transferFailureText(app->lastTransfer),
              secureServer(server.plainPort()) + " answered without TLS — is it a plain http server? Then write http:// in Prefs");
    EXPECT_FALSE(readFile(mirror.path() + "FULLINDEX.readme").has_value());
}

// openssl s_server with the good certificate and the protocol and cipher options given.
ServerProcess startOpensslServer(const std::vector<std::string>& options) {
    const ServerCertificate& certificate = repository().certificates.good;
    // The port is chosen by startOnFreePort and handed to the lambda, which needs it both for the
    // -accept argument and for start.
    return startOnFreePort([&](unsigned short port) {
        std::vector<std::string> argv = {findExecutable("openssl"), "s_server", "-quiet", "-accept",
                                         "127.0.0.1:" + std::to_string(port), "-cert", certificate.certificateFile,
                                         "-key", certificate.keyFile};
        // The options of the row come last, after the fixed arguments, so a row can choose the
        // protocol and the ciphers without repeating the rest.
        argv.insert(argv.end(), options.begin(), options.end());
        ServerProcess server;
        server.start(argv, port);
        return server;
    });
}

TEST_F(HttpsTest, AHandshakeThatFailsSaysWhyInTheWordsOfTheTlsLibraryOrItsOwn) {
    // OpenSSL refuses old protocols and ciphers without encryption at its usual security levels,
    // so both rows lower the level to 0 on the server's side. The second row also pins TLS 1.2,
    // because the -cipher option does not govern the suites of TLS 1.3 and the two sides could
    // otherwise still agree on one of those.
    const struct {
        const char* name;
        std::vector<std::string> options;
        TransferError code;
        const char* consoleLine;
        std::string words;  // after the server
    } failures[] = {
        {"only TLS 1.0", {"-tls1", "-cipher", "DEFAULT:@SECLEVEL=0"}, TRANSFER_TLS_PROTOCOL_TOO_OLD,
         "Secure protocol too old\n", " speaks only a TLS version older than 1.2, which is not safe to use"},
        {"no common cipher", {"-tls1_2", "-cipher", "NULL-SHA256:@SECLEVEL=0"}, TRANSFER_SECURE_CONNECTION_FAILED,
         "Secure connection failed\n", " failed: sslv3 alert handshake failure"},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        const ServerProcess server = startOpensslServer(failure.options);
        ASSERT_EQ(server.error(), "");
        auto app = secureApp(secureServer(server.port()));
        EXPECT_EQ(downloadIndex(*app, recordProgress), 0);
        EXPECT_EQ(dosTakeConsole(), std::string("FULLINDEX.readme: ") + failure.consoleLine);
        EXPECT_EQ(app->lastTransfer.code, failure.code);
        const std::string server_ = secureServer(server.port());
        // The sentence has two shapes. The general failure begins with "The secure connection to"
        // and ends with the words of the TLS library, while the outdated protocol has a sentence
        // that begins with the server itself.
        EXPECT_EQ(transferFailureText(app->lastTransfer),
                  failure.code == TRANSFER_SECURE_CONNECTION_FAILED ? "The secure connection to " + server_ + failure.words
                                                                    : server_ + failure.words);
        EXPECT_FALSE(readFile(mirror.path() + "FULLINDEX.readme").has_value());
    }
}

TEST_F(HttpsTest, StopIsTakenWhileAServerHoldsTheHandshake) {
    // A server without scripted answers: it accepts the connection and says nothing, so the
    // client's handshake gets no reply.
    ScriptServer silent({});
    auto app = secureApp(secureServer(silent.port()));
    // The Stop comes at the third idle call, which shows that the callback is asked again and
    // again during the handshake and that a call without a Stop lets the wait go on.
    stopAtIdleCall(3);
    // A Stop gives -1, apart from the 0 of a failed job, and it leaves no line on the console.
    EXPECT_EQ(downloadIndex(*app, recordProgress), -1);
    EXPECT_EQ(app->lastTransfer.code, TRANSFER_STOPPED);
    EXPECT_EQ(dosTakeConsole(), "");
    EXPECT_EQ(idleProgressCalls(), 3);
}

}  // namespace
