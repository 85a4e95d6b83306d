// The TLS library against nginx with test certificates: verification, each refusal's number, bounded waits, ends and bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/net/socket.h"
#include "platform/net/socket_testing.h"
#include "platform/net/tls.h"
#include "platform/net/tls_testing.h"
#include "loopback_connect.h"
#include "socket_peer.h"
#include "tls_servers.h"

namespace {

// Every wait in these tests is bounded by this many tries of 100 ms; a healthy exchange needs a few.
constexpr int patienceTries = 200;

// Same count and seed, same bytes: the standard fixes the generator's output, and the cast keeps
// the low eight bits of each number.
std::string randomBytes(size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator());
    return bytes;
}

// The shared files: certificates, a served directory, and one nginx for each certificate.
struct Servers {
    // Holds all that the tests write, and is removed as a whole at the end.
    std::string directory;
    TestCertificates certificates;
    std::string bigFile;  // 6 MiB of random bytes, served as /big.bin
    // Keyed by name alone; see with().
    std::map<std::string, std::unique_ptr<TlsNginx>> nginx;

    Servers() {
        // mkdtemp writes the finished name over the X's, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/ravelport-tls-XXXXXX";
        directory = ::mkdtemp(pattern);
        // A failure is only recorded in the error field here; SetUp looks at it before each test.
        certificates = makeTestCertificates(directory + "/certificates");
        std::filesystem::create_directories(directory + "/www");
        bigFile = randomBytes(6 * 1024 * 1024, 7);
        // The stream is a temporary, so the file is flushed and closed at the end of the
        // statement, before a server can read it.
        std::ofstream(directory + "/www/big.bin", std::ios::binary) << bigFile;
        std::ofstream(directory + "/www/small.txt") << "a small file\n";
    }
    ~Servers() {
        // The servers are stopped before their files go; the member's own destruction would come
        // only after remove_all.
        nginx.clear();
        std::filesystem::remove_all(directory);
    }

    // Starts a server at the first call with a name and hands out the same one afterwards. The
    // name alone decides: later calls with another certificate or other protocols still get the
    // first server, so each name must stand for one combination. A server that failed to start is
    // kept too, with its error.
    const TlsNginx& with(const std::string& name, const ServerCertificate& certificate,
                         const std::string& protocols = "TLSv1.2 TLSv1.3") {
        std::unique_ptr<TlsNginx>& server = nginx[name];
        if (!server) {
            TlsNginxSettings settings;
            settings.root = directory + "/www";
            settings.workDirectory = directory + "/nginx-" + name;
            settings.certificate = certificate;
            // nginx takes request bodies up to 1 MB by default, and the test of large sends posts
            // 16 MiB here.
            settings.serverDirectives = "    location = /sink { client_max_body_size 64m; return 204; }\n";
            // Older protocols are refused at OpenSSL's default security level; the server must really speak them.
            if (protocols != settings.protocols) settings.serverDirectives += "    ssl_ciphers DEFAULT:@SECLEVEL=0;\n";
            settings.protocols = protocols;
            server = std::make_unique<TlsNginx>(settings);
        }
        return *server;
    }
};

// Made by the first test that needs them, ended when the test program ends.
Servers& servers() {
    static Servers shared;
    return shared;
}

// Opens the socket library and the TLS library for each test and checks afterwards that nothing
// was left open. A test usually gets a session from start(), which connects a socket first, then
// calls handshake() or goes straight to get(), and ends the session itself. The sockets are
// non-blocking, so calls that may have to wait go through patiently(). Sockets stay with the
// fixture, which closes them in TearDown.
class TlsLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The first call also makes the certificates. A failure here keeps GoogleTest from running
        // the test's body.
        ASSERT_EQ(servers().certificates.error, "");
        socketTestingReset();
        tlsTestingReset();
        socketBase = OpenLibrary("bsdsocket.library", 0);
        ASSERT_NE(socketBase, nullptr);
        sockets = static_cast<SocketIFace*>(GetInterface(socketBase, "main", 1, nullptr));
        tlsBase = OpenLibrary("tls.library", 0);
        ASSERT_NE(tlsBase, nullptr);
        tls = static_cast<TlsIFace*>(GetInterface(tlsBase, "main", 1, nullptr));
        ASSERT_NE(tls, nullptr);
    }
    void TearDown() override {
        for (LONG s : openedSockets) sockets->CloseSocket(s);
        // Must come before the library is closed: closing it ends the sessions that are left, and
        // a forgotten one would no longer show.
        EXPECT_EQ(tlsTestingOpenSessions(), 0) << "every session was ended";
        EXPECT_EQ(socketTestingOpenSockets(), 0) << "the TLS library closes no socket and leaves none open";
        // Taken down in reverse: each interface before its library, and TLS before the sockets it
        // works on.
        DropInterface(tls);
        CloseLibrary(tlsBase);
        DropInterface(sockets);
        CloseLibrary(socketBase);
        EXPECT_EQ(tlsTestingLibraryOpenCount(), 0);
        EXPECT_EQ(socketTestingLibraryOpenCount(), 0) << "the TLS library gave back its own opening of the sockets";
        ::unsetenv("SSL_CERT_FILE");
        ::unsetenv("SSL_CERT_DIR");
        // Tests such as the one with split reads do not undo their settings themselves.
        socketTestingReset();
        tlsTestingReset();
    }

    // A socket of the socket library connected to 127.0.0.1:port.
    LONG connectedSocket(unsigned short port) {
        const LONG s = sockets->socket(AF_INET, SOCK_STREAM, 0);
        // Noted before connecting, so TearDown closes it also when the connection fails.
        openedSockets.push_back(s);
        LONG on = 1;
        // Makes the socket non-blocking; otherwise a silent server would hold a call instead of
        // letting it return with TLSERR_WOULDBLOCK.
        sockets->IoctlSocket(s, FIONBIO, reinterpret_cast<char*>(&on));
        connectWaiting(sockets, s, loopbackAddress(port));
        return s;
    }

    TlsSession* start(unsigned short port, const char* host, const char* caFile) {
        // A null or empty caFile is passed on as a tag all the same; the tests of SSL_CERT_FILE
        // and SSL_CERT_DIR use both to mean that no file was named.
        const TagItem tags[] = {{TLS_CAFile, caFile}, {TAG_DONE, 0}};
        return tls->StartSession(connectedSocket(port), host, tags);
    }

    // Repeats a call while it would block, waiting between tries; its last result, with Errno() saying why.
    template <class Call>
    LONG patiently(TlsSession* session, Call call) {
        LONG result = -1;
        for (int tries = 0; tries < patienceTries; ++tries) {
            result = call();
            // Any result but a would-block is final, other errors included. Errno() is asked
            // directly after the call, before WaitSession can change it.
            if (result != -1 || tls->Errno() != TLSERR_WOULDBLOCK) return result;
            tls->WaitSession(session, 100);
        }
        return result;
    }

    // The handshake's outcome: 0, or the error number it failed with.
    LONG handshake(TlsSession* session) {
        return patiently(session, [&] { return tls->Handshake(session); }) == 0 ? 0 : tls->Errno();
    }

    // Sends all the bytes over as many calls as it takes; on false, Errno() still tells why.
    bool sendAll(TlsSession* session, const std::string& bytes) {
        for (size_t sent = 0; sent < bytes.size();) {
            // sent moves only after bytes were taken, so each retry offers the same address and
            // length again.
            const LONG result = patiently(session, [&] {
                return tls->Send(session, bytes.data() + sent, static_cast<LONG>(bytes.size() - sent));
            });
            if (result <= 0) return false;
            sent += static_cast<size_t>(result);
        }
        return true;
    }

    // Everything received until the session ends; ending holds 0 for close_notify or the error number.
    std::string receiveAll(TlsSession* session, LONG& ending, LONG readSize = 50000) {
        std::string received;
        std::vector<char> buffer(static_cast<size_t>(readSize));
        for (;;) {
            const LONG result = patiently(session, [&] { return tls->Recv(session, buffer.data(), readSize); });
            // 0 is the orderly end and a negative result an error; either way the bytes that came
            // before are returned, so a test can check what arrived before a cut.
            if (result <= 0) {
                ending = result == 0 ? 0 : tls->Errno();
                return received;
            }
            received.append(buffer.data(), static_cast<size_t>(result));
        }
    }

    // The body of GET path on a session whose handshake may still be due; ending as in receiveAll.
    std::string get(TlsSession* session, const std::string& path, LONG& ending) {
        // "Connection: close" makes the server end the session after its answer, and receiveAll
        // depends on that end to return. If the sending fails, as with a refused certificate, the
        // body is empty and ending holds the reason.
        if (!sendAll(session, "GET " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n")) {
            ending = tls->Errno();
            return "";
        }
        const std::string response = receiveAll(session, ending);
        const size_t headEnd = response.find("\r\n\r\n");
        // Without the blank line that ends the header the whole response is returned, so that a
        // failed comparison shows it.
        return headEnd == std::string::npos ? response : response.substr(headEnd + 4);
    }

    const TestCertificates& certificates() { return servers().certificates; }
    const TlsNginx& goodServer() { return servers().with("good", certificates().good); }

    Library* socketBase = nullptr;
    SocketIFace* sockets = nullptr;
    Library* tlsBase = nullptr;
    TlsIFace* tls = nullptr;
    std::vector<LONG> openedSockets;
};

TEST_F(TlsLibraryTest, AGoodCertificateVerifiesWithTheTestCaByTagForTheNameAndTheAddress) {
    ASSERT_EQ(goodServer().error(), "");
    // The capitals check that the case of a host name makes no difference; the address has to be
    // in the certificate just as the name is.
    for (const char* host : {"localhost", "127.0.0.1", "LOCALHOST"}) {
        TlsSession* session = start(goodServer().port(), host, certificates().caFile.c_str());
        ASSERT_NE(session, nullptr) << host;
        EXPECT_EQ(handshake(session), 0) << host;
        LONG ending = -1;
        EXPECT_EQ(get(session, "/small.txt", ending), "a small file\n") << host;
        EXPECT_EQ(ending, 0) << "nginx ends the session with close_notify";
        // ending merely lends its first byte as a buffer here; with a result of 0 nothing is
        // received.
        EXPECT_EQ(tls->Recv(session, &ending, 1), 0) << "an ended session stays ended";
        EXPECT_EQ(tls->EndSession(session), 0);
    }
}

TEST_F(TlsLibraryTest, ATrustStoreIsReadOnceAndAgainOnlyWhenTheCaFileChanges) {
    ASSERT_EQ(goodServer().error(), "");
    // A copy of its own, because the test replaces the file and the other tests go on using the
    // shared one.
    const std::string caFile = servers().directory + "/kept-ca.pem";
    std::filesystem::copy_file(certificates().caFile, caFile, std::filesystem::copy_options::overwrite_existing);
    // Uses the member tls at the time of each call, so it also works after the library has been
    // reopened below.
    auto verifies = [&] {
        TlsSession* session = start(goodServer().port(), "localhost", caFile.c_str());
        const LONG outcome = handshake(session);
        tls->EndSession(session);
        return outcome == 0;
    };
    EXPECT_TRUE(verifies());
    EXPECT_TRUE(verifies());
    EXPECT_EQ(tlsTestingTrustStoreLoads(), 1);
    DropInterface(tls);
    CloseLibrary(tlsBase);
    // Put back into the members, so TearDown closes this opening in place of the first.
    tlsBase = OpenLibrary("tls.library", 0);
    tls = static_cast<TlsIFace*>(GetInterface(tlsBase, "main", 1, nullptr));
    EXPECT_TRUE(verifies());
    EXPECT_EQ(tlsTestingTrustStoreLoads(), 1) << "kept also while the library is closed";

    const std::string replacement = caFile + ".new";
    std::filesystem::copy_file(certificates().caFile, replacement);
    // The new file has the same contents, so the second load counted below comes from the file
    // having been replaced, not from a different certificate.
    std::filesystem::rename(replacement, caFile);
    EXPECT_TRUE(verifies());
    EXPECT_EQ(tlsTestingTrustStoreLoads(), 2) << "a CA file put in place anew is read anew";
}

TEST_F(TlsLibraryTest, TheTestCaIsTrustedThroughSslCertFileOrSslCertDirAndOnlyThen) {
    ASSERT_EQ(goodServer().error(), "");
    // No CA file is named and the environment is not set yet, so only the system's own store could
    // vouch for the server.
    TlsSession* untrusted = start(goodServer().port(), "localhost", nullptr);
    ASSERT_NE(untrusted, nullptr);
    EXPECT_EQ(handshake(untrusted), TLSERR_NOT_TRUSTED) << "the test CA is in no system store";
    tls->EndSession(untrusted);

    ::setenv("SSL_CERT_FILE", certificates().caFile.c_str(), 1);
    TlsSession* trusted = start(goodServer().port(), "localhost", "");
    ASSERT_NE(trusted, nullptr);
    EXPECT_EQ(handshake(trusted), 0);
    LONG ending = -1;
    EXPECT_EQ(get(trusted, "/small.txt", ending), "a small file\n");
    EXPECT_EQ(tls->EndSession(trusted), 0);

    ::setenv("SSL_CERT_FILE", (servers().directory + "/no-such-bundle.pem").c_str(), 1);
    ::setenv("SSL_CERT_DIR", certificates().caDirectory.c_str(), 1);
    // SSL_CERT_FILE now names a file that does not exist, so the trust can only come from the
    // directory.
    TlsSession* byDirectory = start(goodServer().port(), "localhost", nullptr);
    EXPECT_EQ(handshake(byDirectory), 0);
    EXPECT_EQ(tls->EndSession(byDirectory), 0);
}

struct Refusal {
    const char* server;
    // A pointer to a member, so that the table can pick a certificate without holding the files'
    // paths, which are known only at run time.
    ServerCertificate TestCertificates::*certificate;
    const char* host;
    bool withTestCa;
    LONG expected;
};

// A certificate that is not valid yet shares TLSERR_EXPIRED with one that has run out. A
// self-signed one gets its own number with or without the test CA, while the good one without it
// is merely not trusted.
TEST_F(TlsLibraryTest, EachBadCertificateIsRefusedWithItsOwnNumberAndForGood) {
    const Refusal refusals[] = {
        {"expired", &TestCertificates::expired, "localhost", true, TLSERR_EXPIRED},
        {"not-yet-valid", &TestCertificates::notYetValid, "localhost", true, TLSERR_EXPIRED},
        {"other-host", &TestCertificates::otherHost, "localhost", true, TLSERR_OTHER_HOST},
        {"other-host", &TestCertificates::otherHost, "127.0.0.1", true, TLSERR_OTHER_HOST},
        {"good", &TestCertificates::good, "127.0.0.2", true, TLSERR_OTHER_HOST},
        {"good", &TestCertificates::good, "localhost.example", true, TLSERR_OTHER_HOST},
        {"self-signed", &TestCertificates::selfSigned, "localhost", true, TLSERR_SELF_SIGNED},
        {"self-signed", &TestCertificates::selfSigned, "localhost", false, TLSERR_SELF_SIGNED},
        {"good", &TestCertificates::good, "localhost", false, TLSERR_NOT_TRUSTED},
    };
    for (const Refusal& refusal : refusals) {
        // Rows with the same server name also give the same certificate, as with() demands.
        const TlsNginx& server = servers().with(refusal.server, certificates().*refusal.certificate);
        ASSERT_EQ(server.error(), "") << refusal.server;
        TlsSession* session =
            start(server.port(), refusal.host, refusal.withTestCa ? certificates().caFile.c_str() : nullptr);
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(handshake(session), refusal.expected) << refusal.server << " for " << refusal.host;
        char byte = 'x';
        // The session keeps its refusal: each later call fails, and Send and Recv repeat the
        // number from the handshake.
        EXPECT_EQ(tls->Send(session, &byte, 1), -1) << "no byte goes to a server that was refused";
        EXPECT_EQ(tls->Errno(), refusal.expected);
        EXPECT_EQ(tls->Recv(session, &byte, 1), -1);
        EXPECT_EQ(tls->Errno(), refusal.expected);
        EXPECT_EQ(tls->Handshake(session), -1) << "a refused session cannot be tried again";
        EXPECT_EQ(tls->EndSession(session), -1) << "no close_notify after a failed handshake";
    }
}

TEST_F(TlsLibraryTest, SendAndRecvMakeTheHandshakeThemselvesAndStillVerify) {
    const TlsNginx& expired = servers().with("expired", certificates().expired);
    ASSERT_EQ(expired.error(), "");
    TlsSession* refused = start(expired.port(), "localhost", certificates().caFile.c_str());
    LONG ending = -1;
    // handshake() is not called; the first Send inside get() makes it, fails and leaves its number
    // in ending.
    EXPECT_EQ(get(refused, "/small.txt", ending), "");
    EXPECT_EQ(ending, TLSERR_EXPIRED);
    tls->EndSession(refused);

    TlsSession* good = start(goodServer().port(), "localhost", certificates().caFile.c_str());
    EXPECT_EQ(get(good, "/small.txt", ending), "a small file\n");
    EXPECT_EQ(ending, 0);
    EXPECT_EQ(tls->EndSession(good), 0);
}

TEST_F(TlsLibraryTest, AServerOlderThanTls12IsRefused) {
    const TlsNginx& old = servers().with("tls-1.1", certificates().good, "TLSv1 TLSv1.1");
    ASSERT_EQ(old.error(), "");
    // Shows first that the server works with TLS 1.1. Without this, a server that answers nobody
    // could pass for one refused because of its version.
    ASSERT_TRUE(runProgram({findExecutable("openssl"), "s_client", "-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0",
                            "-connect", "127.0.0.1:" + std::to_string(old.port())}))
        << "the server speaks TLS 1.1 to a client that offers it";
    TlsSession* session = start(old.port(), "localhost", certificates().caFile.c_str());
    EXPECT_EQ(handshake(session), TLSERR_PROTOCOL_VERSION);
    tls->EndSession(session);
}

TEST_F(TlsLibraryTest, BytesArriveByteIdenticalAlsoWhenTheSocketHandsThemOutInSmallPieces) {
    ASSERT_EQ(goodServer().error(), "");
    std::vector<LONG> pieces;
    // Sizes run from 1 to 7: 1 % 7 + 1 = 2, 6 % 7 + 1 = 7, 7 % 7 + 1 = 1. Even the five-byte
    // header of a TLS record can thus arrive over several reads.
    for (LONG size = 1; size <= 600; ++size) pieces.push_back(size % 7 + 1);
    for (bool split : {false, true}) {
        TlsSession* session = start(goodServer().port(), "localhost", certificates().caFile.c_str());
        // Set before the first send, so the handshake is read in pieces as well.
        if (split) socketTestingSplitReads(pieces);
        LONG ending = -1;
        const std::string body = get(session, "/big.bin", ending);
        EXPECT_EQ(ending, 0);
        EXPECT_EQ(body.size(), servers().bigFile.size());
        // Compared inside EXPECT_TRUE, because EXPECT_EQ would print megabytes of binary data on a
        // failure.
        EXPECT_TRUE(body == servers().bigFile) << (split ? "read in pieces" : "read as it came");
        EXPECT_EQ(tls->EndSession(session), 0);
    }
}

TEST_F(TlsLibraryTest, ALargeSendIsTakenInPartsAndOfferedAgainAfterAWouldBlock) {
    ASSERT_EQ(goodServer().error(), "");
    TlsSession* session = start(goodServer().port(), "localhost", certificates().caFile.c_str());
    // Large enough that the socket is expected to fill up on the way, which makes Send take parts
    // and report a would-block.
    const std::string body = randomBytes(16 * 1024 * 1024, 3);
    const std::string head = "POST /sink HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n";
    ASSERT_TRUE(sendAll(session, head + body));
    LONG ending = -1;
    const std::string response = receiveAll(session, ending);
    EXPECT_EQ(response.substr(0, 12), "HTTP/1.1 204");
    EXPECT_EQ(tls->EndSession(session), 0);
}

TEST_F(TlsLibraryTest, DecryptedBytesWaitingMakeTheWaitReturnAtOnce) {
    ASSERT_EQ(goodServer().error(), "");
    TlsSession* session = start(goodServer().port(), "localhost", certificates().caFile.c_str());
    ASSERT_TRUE(sendAll(session, "GET /big.bin HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n"));
    char few[10];
    // The server's records are longer than ten bytes, so the rest of the first one stays decrypted
    // inside the session.
    ASSERT_EQ(patiently(session, [&] { return tls->Recv(session, few, sizeof few); }), 10);
    const long waits = socketTestingWaitCount();
    // The bytes that are left cannot be seen on the socket, and a wait on it could last the full
    // 10 s although there is something to read.
    EXPECT_EQ(tls->WaitSession(session, 10000), static_cast<LONG>(SOCKET_WAIT_READ));
    EXPECT_EQ(socketTestingWaitCount(), waits) << "the socket was not asked: the bytes are already here";
    EXPECT_EQ(tls->Recv(session, few, sizeof few), 10);
    tls->EndSession(session);
}

TEST_F(TlsLibraryTest, AServerThatStallsInTheHandshakeNeverHoldsACallLongerThanItsWait) {
    LoopbackPeer silent;
    // The peer listens from its construction, so the connection comes about before acceptOne() is
    // called.
    TlsSession* session = tls->StartSession(connectedSocket(silent.port()), "localhost", nullptr);
    silent.acceptOne();
    ASSERT_NE(session, nullptr);
    // Repeated to show that a wait that runs out does not fail the session: each new try reports a
    // would-block again.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(tls->Handshake(session), -1);
        EXPECT_EQ(tls->Errno(), TLSERR_WOULDBLOCK);
        EXPECT_EQ(tls->WaitSession(session, 20), 0) << "the hello went out; the wait for the answer runs out";
    }
    char byte;
    EXPECT_EQ(tls->Recv(session, &byte, 1), -1);
    EXPECT_EQ(tls->Errno(), TLSERR_WOULDBLOCK);
    EXPECT_EQ(tls->EndSession(session), -1) << "no close_notify before the handshake is done";
}

// Each peer gives its answer, if it has one, before it closes. In the last case TLSERR_NOT_TLS is
// therefore expected although the connection ends too: the bytes that came count for more than the
// close.
TEST_F(TlsLibraryTest, APeerThatClosesOrResetsOrSpeaksNoTlsIsReportedSo) {
    struct Case {
        const char* what;
        const char* reply;
        bool close;
        bool reset;
        LONG expected;
    };
    const Case cases[] = {
        {"closes", "", true, false, TLSERR_CLOSED},
        {"resets", "", true, true, TLSERR_CLOSED},
        {"answers in plain HTTP", "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n", false, false,
         TLSERR_NOT_TLS},
        {"answers in plain HTTP and closes", "HTTP/1.0 400 Bad Request\r\n\r\n", true, false, TLSERR_NOT_TLS},
    };
    for (const Case& c : cases) {
        LoopbackPeer peer;
        TlsSession* session = tls->StartSession(connectedSocket(peer.port()), "localhost", nullptr);
        peer.acceptOne();
        // An empty reply means that the peer says nothing at all.
        if (*c.reply) peer.send(c.reply);
        if (c.close) peer.close(c.reset);
        EXPECT_EQ(handshake(session), c.expected) << c.what;
        tls->EndSession(session);
    }
}

TEST_F(TlsLibraryTest, AConnectionCutWithoutCloseNotifyIsNeverAnOrderlyEnd) {
    ASSERT_EQ(goodServer().error(), "");
    // The limit counts what the server sends on the wire, handshake and encryption included.
    // 200000 bytes get past the handshake but end far short of the 6 MiB file.
    CuttingRelay relay(goodServer().port(), 200000);
    TlsSession* session = start(relay.port(), "localhost", certificates().caFile.c_str());
    LONG ending = -1;
    const std::string body = get(session, "/big.bin", ending);
    // Without this error a caller would take the shortened file for a complete one.
    EXPECT_EQ(ending, TLSERR_CLOSED);
    EXPECT_LT(body.size(), servers().bigFile.size());
    EXPECT_TRUE(servers().bigFile.compare(0, body.size(), body) == 0) << "what arrived is what was sent";
    tls->EndSession(session);
}

TEST_F(TlsLibraryTest, StartSessionRefusesWhatItCannotUse) {
    ASSERT_EQ(goodServer().error(), "");
    // One socket serves all the refused calls, since a StartSession that fails does not close it.
    const LONG s = connectedSocket(goodServer().port());
    EXPECT_EQ(tls->StartSession(s, nullptr, nullptr), nullptr);
    EXPECT_EQ(tls->Errno(), TLSERR_BAD_ARGUMENT);
    EXPECT_EQ(tls->StartSession(s, "", nullptr), nullptr);
    EXPECT_EQ(tls->Errno(), TLSERR_BAD_ARGUMENT);
    EXPECT_EQ(tls->StartSession(-1, "localhost", nullptr), nullptr);
    EXPECT_EQ(tls->Errno(), TLSERR_BAD_ARGUMENT);

    const std::string notPem = servers().directory + "/not-a-ca.pem";
    std::ofstream(notPem) << "no certificate here\n";
    // A file that is missing and one without a certificate in it give the same number.
    for (const std::string& caFile : {servers().directory + "/missing.pem", notPem}) {
        const TagItem tags[] = {{TLS_CAFile, caFile.c_str()}, {TAG_DONE, 0}};
        EXPECT_EQ(tls->StartSession(s, "localhost", tags), nullptr) << caFile;
        EXPECT_EQ(tls->Errno(), TLSERR_CA_FILE) << caFile;
    }

    char byte = 0;
    EXPECT_EQ(tls->Recv(nullptr, &byte, 1), -1);
    EXPECT_EQ(tls->Errno(), TLSERR_BAD_ARGUMENT);
    // Ending no session counts as success, unlike Recv on a null session above.
    EXPECT_EQ(tls->EndSession(nullptr), 0);
    TlsSession* session = start(goodServer().port(), "localhost", certificates().caFile.c_str());
    // A length of zero is a bad argument and not an empty success, so a result of 0 cannot come
    // from it.
    EXPECT_EQ(tls->Send(session, &byte, 0), -1);
    EXPECT_EQ(tls->Errno(), TLSERR_BAD_ARGUMENT);
    EXPECT_EQ(handshake(session), 0) << "a refused argument does not fail the session";
    tls->EndSession(session);
    EXPECT_EQ(tls->Send(session, &byte, 1), -1) << "an ended session is unknown";
    EXPECT_EQ(tls->Errno(), TLSERR_BAD_ARGUMENT);
}

TEST_F(TlsLibraryTest, ClosingTheLibraryEndsTheSessionsLeftAndKeepsTheirSockets) {
    ASSERT_EQ(goodServer().error(), "");
    // The fixture already holds the library open, so this is a second opening of it.
    Library* second = OpenLibrary("tls.library", 0);
    auto* secondTls = static_cast<TlsIFace*>(GetInterface(second, "main", 1, nullptr));
    TlsSession* session = secondTls->StartSession(connectedSocket(goodServer().port()), "localhost", nullptr);
    ASSERT_NE(session, nullptr);
    DropInterface(secondTls);
    CloseLibrary(second);
    // The session was made through the interface that is now gone, yet it lives on: sessions end
    // with the last closing, not with the opening they came from.
    EXPECT_EQ(tlsTestingOpenSessions(), 1) << "the library is still open once";
    DropInterface(tls);
    CloseLibrary(tlsBase);
    EXPECT_EQ(tlsTestingOpenSessions(), 0);
    EXPECT_EQ(socketTestingOpenSockets(), 1) << "the socket is the caller's";
    // Opened once more so that TearDown has an interface and a library to give back.
    tlsBase = OpenLibrary("tls.library", 0);
    tls = static_cast<TlsIFace*>(GetInterface(tlsBase, "main", 1, nullptr));
}

TEST_F(TlsLibraryTest, TheTestServerAnswersPlainHttpBesideTlsWhenAsked) {
    TlsNginxSettings settings;
    settings.root = servers().directory + "/www";
    // This server is not one of the shared ones, since with() has no way to ask for plain HTTP; it
    // needs a directory of its own and stops at the end of the test.
    settings.workDirectory = servers().directory + "/nginx-plain-too";
    settings.certificate = certificates().good;
    settings.plainHttp = true;
    settings.serverDirectives = "    location = /to-tls { return 301 https://localhost:$tls_port/small.txt; }\n";
    const TlsNginx server(settings);
    ASSERT_EQ(server.error(), "");
    ASSERT_NE(server.plainPort(), 0);

    const LONG s = connectedSocket(server.plainPort());
    const std::string request = "GET /to-tls HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    // The request is short and the connection new, so a single send is expected to take it whole.
    ASSERT_EQ(sockets->send(s, request.data(), static_cast<LONG>(request.size()), 0), static_cast<LONG>(request.size()));
    std::string response;
    char buffer[4096];
    // Reads until the server closes, which "Connection: close" brings about. A would-block leads
    // to a wait of up to 100 ms, any other error ends the loop, and the checks below judge what
    // has come.
    for (int tries = 0; tries < patienceTries; ++tries) {
        const LONG got = sockets->recv(s, buffer, sizeof buffer, 0);
        if (got == 0 || (got < 0 && sockets->Errno() != BSD_EWOULDBLOCK)) break;
        if (got > 0) response.append(buffer, static_cast<size_t>(got));
        else sockets->WaitSocket(s, SOCKET_WAIT_READ, 100);
    }
    EXPECT_EQ(response.substr(0, 12), "HTTP/1.1 301");
    // The port proves that nginx filled in $tls_port, which the configuration line leaves as a
    // variable.
    EXPECT_NE(response.find("Location: https://localhost:" + std::to_string(server.port()) + "/small.txt"),
              std::string::npos)
        << response;
}

// Does without the fixture because it needs both libraries closed at the start: it checks failed
// openings and, at the end, open counts of zero.
TEST(TlsLibraryOpenTest, OpensByNameVersionAndInterfaceAndHonoursTheSeams) {
    tlsTestingReset();
    socketTestingReset();
    EXPECT_EQ(OpenLibrary("tls.library", 2), nullptr);
    tlsTestingFailOpenLibrary(true);
    EXPECT_EQ(OpenLibrary("tls.library", 0), nullptr);
    tlsTestingFailOpenLibrary(false);
    // The TLS library opens the socket library for itself, so a failure there must make its own
    // opening fail too.
    socketTestingFailOpenLibrary(true);
    EXPECT_EQ(OpenLibrary("tls.library", 0), nullptr) << "no TLS without the socket library";
    socketTestingFailOpenLibrary(false);
    Library* base = OpenLibrary("tls.library", 1);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(GetInterface(base, "main", 2, nullptr), nullptr);
    tlsTestingFailGetInterface(true);
    EXPECT_EQ(GetInterface(base, "main", 1, nullptr), nullptr);
    tlsTestingFailGetInterface(false);
    Interface* main = GetInterface(base, "main", 1, nullptr);
    EXPECT_NE(main, nullptr);
    DropInterface(main);
    CloseLibrary(base);
    EXPECT_EQ(tlsTestingLibraryOpenCount(), 0);
    // Also covers the attempts that failed above: none of them may leave the socket library open.
    EXPECT_EQ(socketTestingLibraryOpenCount(), 0);
}

}  // namespace
