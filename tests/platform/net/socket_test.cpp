// The socket library: opening it, its interface, BSD error numbers, the bounded wait, the resolver and the seams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/socket.h"
#include "platform/net/socket_testing.h"
#include "loopback_connect.h"
#include "socket_peer.h"

namespace {

// Checks a BSD-style socket interface over loopback connections: what its calls return and which
// number Errno() then gives. The fixture resets the testing seams, opens the library and takes its
// interface before a test, then gives both back and checks that no opening or socket is left. The
// first test stands outside the fixture because it makes the opening itself fail. Client and peer
// run in one thread, so order matters: the client connects, the peer accepts, and only then do
// bytes, a close or a reset follow.
class SocketLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        socketTestingReset();
        base = OpenLibrary("bsdsocket.library", 0);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use iface
        // without checking it.
        ASSERT_NE(base, nullptr);
        iface = static_cast<SocketIFace*>(GetInterface(base, "main", 1, nullptr));
        ASSERT_NE(iface, nullptr);
    }
    void TearDown() override {
        DropInterface(iface);
        CloseLibrary(base);
        EXPECT_EQ(socketTestingLibraryOpenCount(), 0);
        EXPECT_EQ(socketTestingOpenSockets(), 0) << "closing the library closes what was left open";
        socketTestingReset();
    }
    LONG nonBlockingSocket() {
        const LONG s = iface->socket(AF_INET, SOCK_STREAM, 0);
        LONG on = 1;
        EXPECT_EQ(iface->IoctlSocket(s, FIONBIO, reinterpret_cast<char*>(&on)), 0);
        return s;
    }
    Library* base = nullptr;
    SocketIFace* iface = nullptr;
};

TEST(SocketLibraryOpenTest, OpensByNameVersionAndInterfaceAndHonoursTheSeams) {
    socketTestingReset();
    EXPECT_EQ(OpenLibrary("nosuch.library", 0), nullptr);
    EXPECT_EQ(OpenLibrary("bsdsocket.library", 99), nullptr);
    Library* base = OpenLibrary("bsdsocket.library", 0);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(GetInterface(base, "other", 1, nullptr), nullptr);
    EXPECT_EQ(GetInterface(base, "main", 2, nullptr), nullptr);
    // The same call succeeds once the seam is off again, so the refusal comes from the seam and
    // not from the name or version.
    socketTestingFailGetInterface(true);
    EXPECT_EQ(GetInterface(base, "main", 1, nullptr), nullptr);
    socketTestingFailGetInterface(false);
    Interface* main = GetInterface(base, "main", 1, nullptr);
    EXPECT_NE(main, nullptr);
    DropInterface(main);
    CloseLibrary(base);
    EXPECT_EQ(socketTestingLibraryOpenCount(), 0);
    socketTestingFailOpenLibrary(true);
    EXPECT_EQ(OpenLibrary("bsdsocket.library", 0), nullptr);
    socketTestingReset();
}

TEST_F(SocketLibraryTest, NonBlockingConnectSendAndReceiveGiveBsdNumbers) {
    LoopbackPeer peer;
    const LONG s = nonBlockingSocket();
    // BSD sockets answer a connect on a socket that is already connected with EISCONN, so that
    // number counts as success too.
    const LONG connectResult = connectWaiting(iface, s, loopbackAddress(peer.port()));
    EXPECT_TRUE(connectResult == 0 || connectResult == BSD_EISCONN) << connectResult;
    peer.acceptOne();

    char buffer[64];
    EXPECT_EQ(iface->recv(s, buffer, sizeof buffer, 0), -1);
    EXPECT_EQ(iface->Errno(), BSD_EWOULDBLOCK);
    EXPECT_EQ(iface->WaitSocket(s, SOCKET_WAIT_READ, 20), 0) << "nothing arrives: the wait ends after its time";

    peer.send("0123456789");
    EXPECT_EQ(iface->WaitSocket(s, SOCKET_WAIT_READ, 60000), static_cast<LONG>(SOCKET_WAIT_READ));
    // The list holds one size, so only the first recv is cut: it takes "012", and the second gets
    // the remaining seven bytes.
    socketTestingSplitReads({3});
    EXPECT_EQ(iface->recv(s, buffer, sizeof buffer, 0), 3);
    EXPECT_EQ(iface->recv(s, buffer, sizeof buffer, 0), 7);
    EXPECT_EQ(std::string(buffer, 7), "3456789");

    peer.close();
    // An orderly end also makes a socket readable, and the recv after it gives 0. The mask lets
    // the wait report other bits as well.
    EXPECT_EQ(iface->WaitSocket(s, SOCKET_WAIT_READ, 60000) & SOCKET_WAIT_READ, SOCKET_WAIT_READ);
    EXPECT_EQ(iface->recv(s, buffer, sizeof buffer, 0), 0);
    EXPECT_EQ(iface->shutdown(s, 2), 0);
    EXPECT_EQ(iface->CloseSocket(s), 0);
    EXPECT_EQ(iface->CloseSocket(s), -1);
    EXPECT_EQ(iface->Errno(), BSD_EBADF);
}

TEST_F(SocketLibraryTest, RefusedConnectAndResetPeerEndWithTheirErrors) {
    const RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    const LONG refused = nonBlockingSocket();
    EXPECT_EQ(connectWaiting(iface, refused, loopbackAddress(refusing.port())), BSD_ECONNREFUSED);

    LoopbackPeer peer;
    const LONG s = nonBlockingSocket();
    connectWaiting(iface, s, loopbackAddress(peer.port()));
    peer.acceptOne();
    EXPECT_EQ(iface->send(s, "hello", 5, 0), 5);
    peer.close(true);
    iface->WaitSocket(s, SOCKET_WAIT_READ, 60000);
    char buffer[16];
    EXPECT_EQ(iface->recv(s, buffer, sizeof buffer, 0), -1);
    EXPECT_EQ(iface->Errno(), BSD_ECONNRESET);
    // A send to a gone peer fails with an error number instead of a signal that ends the process.
    LONG result = 0;
    // The loop stops at the first failing send. Three sends that succeed would leave 1 in result
    // and fail the check below.
    for (int attempt = 0; attempt < 3 && result >= 0; ++attempt) result = iface->send(s, "x", 1, 0);
    EXPECT_EQ(result, -1);
    // Left open on purpose: closing the library closes it.
}

TEST_F(SocketLibraryTest, ResolverAnswersWithTheHostEntryOrItsError) {
    const hostent* entry = iface->gethostbyname("127.0.0.1");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->h_addrtype, AF_INET);
    EXPECT_EQ(entry->h_length, 4);
    ASSERT_NE(entry->h_addr_list[0], nullptr);
    // The address is in network order, so 127 comes first. Unsigned bytes keep values above 127
    // from turning negative in the int vector.
    const auto* bytes = reinterpret_cast<const UBYTE*>(entry->h_addr_list[0]);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{127, 0, 0, 1}));

    socketTestingScriptResolver({TRY_AGAIN, HOST_NOT_FOUND});
    // The address was resolved just above, so these failures come from the script, which gives one
    // error to each lookup in turn.
    for (const LONG expected : {TRY_AGAIN, HOST_NOT_FOUND}) {
        EXPECT_EQ(iface->gethostbyname("127.0.0.1"), nullptr);
        LONG hostError = 0;
        // The tag carries the address of hostError, and the library writes its number there.
        const TagItem tags[] = {{SBTM_GETREF(SBTC_HERRNO), &hostError}, {TAG_DONE, 0}};
        EXPECT_EQ(iface->SocketBaseTagList(tags), 0u);
        EXPECT_EQ(hostError, expected);
    }
    const TagItem unknown[] = {{SBTM_GETREF(SBTC_HERRNO), nullptr}, {TAG_USER | 1, 0}, {TAG_DONE, 0}};
    EXPECT_EQ(iface->SocketBaseTagList(unknown), 1u);
}

}  // namespace
