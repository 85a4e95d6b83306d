// openConnection, connectToHost and closeConnection: their codes, waits and the order of release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/http_connection.h"
#include "http/transfer_limits.h"
#include "platform/dos/dos_testing.h"
#include "platform/net/socket_testing.h"
#include "script_server.h"
#include "transfer_fixture.h"

namespace {

// Adds nothing to TransferTest; it only gives these tests a suite name of their own.
class ConnectionTest : public TransferTest {};

// Each row makes one step of openConnection fail and lists what closeConnection must then release.
// The later the failing step, the longer the list: a failed library leaves nothing to give back,
// while a failed socket leaves the interface and the library, returned in that order.
TEST_F(ConnectionTest, OpenFailuresLeaveTheirCodeAndCloseReleasesOnlyWhatExists) {
    const struct {
        void (*seam)(bool);
        LONG error;
        std::vector<std::string> releaseCalls;
    } cases[] = {
        {socketTestingFailOpenLibrary, TRANSFER_NO_SOCKET_LIBRARY, {}},
        {socketTestingFailGetInterface, TRANSFER_NO_SOCKET_INTERFACE, {"CloseLibrary"}},
        {socketTestingFailSocket, TRANSFER_NO_SOCKET, {"DropInterface", "CloseLibrary"}},
    };
    for (const auto& c : cases) {
        // The loop switches a seam on but never off, so this reset is what lets the next row get
        // past the step that failed in the row before.
        socketTestingReset();
        c.seam(true);
        socketTestingRecordCalls(true);
        HttpConnection connection;
        EXPECT_EQ(openConnection(connection), c.error);
        // Recording stops and starts again so that the log compared below holds the calls of
        // closeConnection alone, without those of openConnection.
        socketTestingRecordCalls(false);
        socketTestingRecordCalls(true);
        closeConnection(connection);
        EXPECT_EQ(socketTestingCallLog(), c.releaseCalls);
        EXPECT_EQ(connection.socketBase, nullptr);
        EXPECT_EQ(connection.sockets, nullptr);
    }
}

// The log is compared as a whole, so the socket must be switched to non-blocking right after it is
// made and before anything else is done with it. connectToHost relies on that mode to wait for a
// connect in rounds and to notice Stop meanwhile.
TEST_F(ConnectionTest, OpenMakesANonBlockingSocket) {
    socketTestingRecordCalls(true);
    HttpConnection connection;
    EXPECT_EQ(openConnection(connection), TRANSFER_OK);
    EXPECT_NE(connection.socket, -1);
    EXPECT_EQ(socketTestingCallLog(), (std::vector<std::string>{"socket", "IoctlSocket FIONBIO 1"}));
    closeConnection(connection);
    EXPECT_EQ(socketTestingOpenSockets(), 0);
}

// Each TRY_AGAIN costs a wait of 5 ticks, so three of them before a good lookup make 15. A
// different error ends the lookup at once: TRY_AGAIN followed by NO_RECOVERY waits only 5. The
// last row has far more answers than can be used, since 1000 waits would take 5000 ticks, and
// shows that retrying stops after five seconds of them.
TEST_F(ConnectionTest, ResolverRetriesTryAgainWithDelaysAndGivesUpOnAnythingElse) {
    ScriptServer server({});
    const struct {
        std::vector<LONG> answers;
        LONG result;
        long long ticks;
    } cases[] = {
        {{TRY_AGAIN, TRY_AGAIN, TRY_AGAIN}, 0, 15},
        {{HOST_NOT_FOUND}, TRANSFER_UNKNOWN_HOST, 0},
        {{TRY_AGAIN, NO_RECOVERY}, TRANSFER_UNKNOWN_HOST, 5},
        {std::vector<LONG>(1000, TRY_AGAIN), TRANSFER_UNKNOWN_HOST, 5 * TICKS_PER_SECOND},
    };
    for (const auto& c : cases) {
        // The tick counter runs on from case to case, so only the difference around one connect is
        // compared.
        const long long ticksBefore = dosVirtualTicksWaited();
        socketTestingScriptResolver(c.answers);
        HttpConnection connection;
        HttpTransfer transfer(&connection);
        openConnection(connection);
        EXPECT_EQ(connectToHost(transfer, "127.0.0.1", server.port()), c.result);
        EXPECT_EQ(transfer.error, c.result);
        EXPECT_EQ(dosVirtualTicksWaited() - ticksBefore, c.ticks);
        closeConnection(connection);
    }
}

TEST_F(ConnectionTest, AHostThatIsNoPlainNameIsNeverHandedToTheResolver) {
    ScriptServer server({});
    for (const char* host : {"https://127.0.0.1", "127.0.0.1:80", "127.0.0.1/", " 127.0.0.1", "[::1]", "", "a..b"}) {
        SCOPED_TRACE(host);
        // The scripted answer stays unused when the host is refused first, and the next lookup takes it.
        socketTestingScriptResolver({HOST_NOT_FOUND});
        HttpConnection refused;
        HttpTransfer refusedTransfer(&refused);
        openConnection(refused);
        EXPECT_EQ(connectToHost(refusedTransfer, host, server.port()), TRANSFER_UNKNOWN_HOST);
        closeConnection(refused);
        HttpConnection next;
        HttpTransfer nextTransfer(&next);
        openConnection(next);
        // The server listens at this address, so the connect would succeed with an ordinary
        // lookup. Failing here proves that HOST_NOT_FOUND was still queued, and so that the
        // refused host never reached the resolver.
        EXPECT_EQ(connectToHost(nextTransfer, "127.0.0.1", server.port()), TRANSFER_UNKNOWN_HOST);
        closeConnection(next);
        // Leaves no scripted answer behind for the next host in the list, even when an expectation
        // above has failed.
        socketTestingScriptResolver({});
    }
}

// Covers a connect that finishes after waiting, a scripted refusal and a real one. The same
// connection and transfer serve all three, so closeConnection must leave the connection fit to be
// opened again.
TEST_F(ConnectionTest, ConnectWaitsWhileInProgressAndFailsOnRefusal) {
    ScriptServer server({});
    socketTestingScriptConnect({BSD_EINPROGRESS, BSD_EALREADY, BSD_EISCONN});
    HttpConnection connection;
    HttpTransfer transfer(&connection);
    openConnection(connection);
    EXPECT_EQ(connectToHost(transfer, "127.0.0.1", server.port()), 0);
    // One wait follows each of the two unfinished answers, EINPROGRESS and EALREADY; EISCONN then
    // counts as connected and needs none.
    EXPECT_EQ(socketTestingWaitCount(), 2);
    ASSERT_NE(connection.serverAddress, nullptr);
    EXPECT_EQ(connection.serverAddress->sin_family, AF_INET);
    EXPECT_EQ(connection.serverAddress->sin_len, 0);
    // Read byte by byte so that the check does not depend on the byte order of the machine: port
    // 8080 must be stored as 31 and 144, since 31 * 256 + 144 = 8080.
    const auto* port = reinterpret_cast<const UBYTE*>(&connection.serverAddress->sin_port);
    EXPECT_EQ(port[0] * 256 + port[1], server.port()) << "the port in network byte order";
    const auto* host = reinterpret_cast<const UBYTE*>(&connection.serverAddress->sin_addr.s_addr);
    EXPECT_EQ(std::vector<int>(host, host + 4), (std::vector<int>{127, 0, 0, 1}));
    closeConnection(connection);

    socketTestingScriptConnect({BSD_ECONNREFUSED});
    openConnection(connection);
    EXPECT_EQ(connectToHost(transfer, "127.0.0.1", server.port()), TRANSFER_NO_CONNECTION);
    closeConnection(connection);

    // A port nobody listens on: the loopback refuses for real.
    const RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    openConnection(connection);
    EXPECT_EQ(connectToHost(transfer, "127.0.0.1", refusing.port()), TRANSFER_NO_CONNECTION);
    closeConnection(connection);
}

// A server that never takes the connection has stopped answering; one that refuses it answers.
TEST_F(ConnectionTest, APendingConnectEndsAfterTheConnectLimitAsATimeout) {
    FullListener listener;
    transferLimits().connectMilliseconds = 300;
    HttpConnection connection;
    HttpTransfer transfer(&connection);
    openConnection(connection);
    EXPECT_EQ(connectToHost(transfer, "127.0.0.1", listener.port()), TRANSFER_TIMEOUT);
    // At least one wait shows that the timeout came from a connect that was really pending, not
    // from an immediate failure.
    EXPECT_GT(socketTestingWaitCount(), 0);
    closeConnection(connection);
}

TEST_F(ConnectionTest, StopIsTakenWhileAConnectIsPendingOrTheResolverSaysTryAgain) {
    FullListener listener;
    stopAtIdleCall(1);
    HttpConnection connection;
    HttpTransfer transfer(&connection);
    transfer.progress = recordProgress;
    openConnection(connection);
    EXPECT_EQ(connectToHost(transfer, "127.0.0.1", listener.port()), TRANSFER_STOPPED);
    EXPECT_EQ(transfer.error, TRANSFER_STOPPED);
    closeConnection(connection);

    // The idle calls of the first half are still counted, so the count starts again from zero for
    // Stop to come at the third call of this half.
    idleProgressCalls() = 0;
    stopAtIdleCall(3);
    socketTestingScriptResolver(std::vector<LONG>(1000, TRY_AGAIN));
    const long long ticksBefore = dosVirtualTicksWaited();
    openConnection(connection);
    EXPECT_EQ(connectToHost(transfer, "127.0.0.1", listener.port()), TRANSFER_STOPPED);
    // Stop at the third idle call means three waits of 5 ticks, well before the resolver's own
    // limit of five seconds.
    EXPECT_EQ(dosVirtualTicksWaited() - ticksBefore, 15) << "asked after each wait of a tenth of a second";
    closeConnection(connection);
}

// The socket goes first because it is closed through the interface, and the interface goes before
// the library it was obtained from.
TEST_F(ConnectionTest, CloseReleasesInTheFixedOrder) {
    ScriptServer server({{contentLengthResponse("x")}});
    HttpConnection connection;
    HttpTransfer transfer(&connection);
    openConnection(connection);
    ASSERT_EQ(connectToHost(transfer, "127.0.0.1", server.port()), 0);
    socketTestingRecordCalls(true);
    closeConnection(connection);
    EXPECT_EQ(socketTestingCallLog(),
              (std::vector<std::string>{"shutdown 2", "CloseSocket", "DropInterface", "CloseLibrary"}));
    EXPECT_EQ(connection.socket, -1);
    EXPECT_EQ(connection.serverAddress, nullptr);
    EXPECT_FALSE(connection.hostName.has_value());
}

}  // namespace

namespace {

class AddressFamilyTest : public TransferTest {
protected:
    // The addresses given to dual.test are not held by the fixture, so they are taken back here,
    // which also happens when an ASSERT ends a test early.
    void TearDown() override {
        socketTestingResolveAs("dual.test", {});
        TransferTest::TearDown();
    }
};

TEST_F(AddressFamilyTest, AnIPv6AddressIsConnectedToWithoutBrackets) {
    ScriptServer server({{contentLengthResponse("x")}}, Loopback::IPv6);
    HttpConnection connection;
    HttpTransfer transfer(&connection);
    openConnection(connection);
    ASSERT_EQ(connectToHost(transfer, "::1", server.port()), 0);
    ASSERT_NE(connection.serverAddress6, nullptr);
    // Only the address of the family in use is set; the tests below tell from this pair of
    // pointers which family won.
    EXPECT_EQ(connection.serverAddress, nullptr);
    EXPECT_EQ(connection.serverAddress6->sin6_family, AF_INET6);
    EXPECT_EQ(connection.serverAddress6->sin6_addr.s6_addr[15], 1);
    closeConnection(connection);
    EXPECT_EQ(socketTestingOpenSockets(), 0);
}

TEST_F(AddressFamilyTest, ANameWithBothFamiliesTakesTheOneThatAnswers) {
    // ::1 refuses at once, so 127.0.0.1 is tried without waiting; and the other way round.
    ScriptServer ipv4({});
    ScriptServer ipv6({}, Loopback::IPv6);
    const struct {
        std::vector<std::string> addresses;
        unsigned short port;
        bool overIPv6;
    } cases[] = {
        {{"::1", "127.0.0.1"}, ipv4.port(), false},
        {{"127.0.0.1", "::1"}, ipv6.port(), true},
    };
    for (const auto& c : cases) {
        socketTestingResolveAs("dual.test", c.addresses);
        HttpConnection connection;
        HttpTransfer transfer(&connection);
        openConnection(connection);
        ASSERT_EQ(connectToHost(transfer, "dual.test", c.port), 0);
        EXPECT_EQ(connection.serverAddress6 != nullptr, c.overIPv6);
        EXPECT_EQ(connection.serverAddress != nullptr, !c.overIPv6);
        closeConnection(connection);
        EXPECT_EQ(socketTestingOpenSockets(), 0) << "every attempt's socket is closed";
    }
}

TEST_F(AddressFamilyTest, AnAddressThatNeverAnswersGivesWayToTheNextOne) {
    // The connect to ::1 stays pending for good; 127.0.0.1 at the same port is started beside it.
    ScriptServer ipv4({});
    const FullListener silent(Loopback::IPv6, ipv4.port());
    // A long limit keeps the attempt at ::1 pending while the second address gets its turn; a
    // short one could end the connect first.
    transferLimits().connectMilliseconds = 20000;
    socketTestingResolveAs("dual.test", {"::1", "127.0.0.1"});
    HttpConnection connection;
    HttpTransfer transfer(&connection);
    openConnection(connection);
    ASSERT_EQ(connectToHost(transfer, "dual.test", ipv4.port()), 0);
    EXPECT_NE(connection.serverAddress, nullptr);
    EXPECT_EQ(connection.serverAddress6, nullptr);
    closeConnection(connection);
    EXPECT_EQ(socketTestingOpenSockets(), 0) << "the pending attempt is closed too";
}

// The name does resolve, so the result is TRANSFER_NO_CONNECTION and not TRANSFER_UNKNOWN_HOST,
// and the sockets of both failed attempts must be gone after the close.
TEST_F(AddressFamilyTest, EveryAddressRefusingIsNoConnection) {
    const RefusingPort refusing;
    socketTestingResolveAs("dual.test", {"::1", "127.0.0.1"});
    HttpConnection connection;
    HttpTransfer transfer(&connection);
    openConnection(connection);
    EXPECT_EQ(connectToHost(transfer, "dual.test", refusing.port()), TRANSFER_NO_CONNECTION);
    closeConnection(connection);
    EXPECT_EQ(socketTestingOpenSockets(), 0);
}

}  // namespace
