// Making the test CA and server certificates with "openssl req" and "openssl ca", and nginx's TLS server block.
#include "tls_servers.h"

#include "socket_peer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

// Runs the openssl command to make a test CA with good and deliberately unusable server
// certificates, starts nginx with one of them, and relays a connection that is cut after a set
// number of bytes. The configuration is written first, since the later openssl steps read it, and
// a failing step ends the work with a text in error. The nginx constructor writes a server block
// around the port it is handed. The relay works on a thread of its own, which its destructor
// joins, and the time below bounds each of its polls.
constexpr int relayPatienceMs = 20000;

// One configuration for req and ca: the CA's database and the extensions of each kind of certificate.
void writeOpenSslConfig(const std::string& directory) {
    std::filesystem::create_directories(directory + "/issued");
    // "openssl ca" needs its database file to exist, and an empty one is a valid start. Opening
    // the stream creates it.
    std::ofstream(directory + "/index.txt").flush();
    const char* serverExtensions = "basicConstraints = critical, CA:FALSE\n"
                                   "keyUsage = critical, digitalSignature\n"
                                   "extendedKeyUsage = serverAuth\n";
    // The four certificates signed by the CA come from one request and so share the subject
    // CN=localhost. Without "unique_subject = no" the CA would refuse the second one. The names a
    // client checks come from subjectAltName in the chosen section.
    std::ofstream(directory + "/openssl.cnf")
        << "[req]\ndistinguished_name = subject\n[subject]\n"
        << "[ca]\ndefault_ca = test_ca\n"
        << "[test_ca]\n"
        << "database = " << directory << "/index.txt\n"
        << "new_certs_dir = " << directory << "/issued\n"
        << "certificate = " << directory << "/ca.pem\n"
        << "private_key = " << directory << "/ca.key\n"
        << "rand_serial = yes\ndefault_md = sha256\npolicy = any_name\nunique_subject = no\nemail_in_dn = no\n"
        << "[any_name]\ncommonName = supplied\n"
        << "[authority]\nbasicConstraints = critical, CA:TRUE\nkeyUsage = critical, keyCertSign, cRLSign\n"
        << "subjectKeyIdentifier = hash\n"
        << "[for_localhost]\n" << serverExtensions << "subjectAltName = DNS:localhost, IP:127.0.0.1\n"
        << "[for_other]\n" << serverExtensions << "subjectAltName = DNS:other.example\n";
}

}  // namespace

TestCertificates makeTestCertificates(const std::string& directory) {
    TestCertificates made;
    const std::string openssl = findExecutable("openssl");
    if (openssl.empty()) {
        made.error = "openssl is not installed (Debian package openssl)";
        return made;
    }
    writeOpenSslConfig(directory);
    const std::string config = directory + "/openssl.cnf";
    const std::string serverKey = directory + "/server.key";
    const std::string request = directory + "/server.csr";
    // With -noenc the keys are stored without a passphrase, so neither openssl nor nginx stops to
    // ask for one.
    const std::vector<std::string> newKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-noenc"};
    auto withKey = [&](std::vector<std::string> argv, const std::string& keyFile) {
        argv.insert(argv.end(), newKey.begin(), newKey.end());
        argv.insert(argv.end(), {"-keyout", keyFile, "-config", config});
        return argv;
    };
    auto signedByCa = [&](const std::string& name, const std::string& extensions, std::vector<std::string> dates) {
        std::vector<std::string> argv = {openssl, "ca", "-batch", "-notext", "-config", config, "-extensions",
                                         extensions, "-in", request, "-out", directory + "/" + name + ".pem"};
        argv.insert(argv.end(), dates.begin(), dates.end());
        return argv;
    };
    made.caFile = directory + "/ca.pem";
    made.caDirectory = directory + "/ca-directory";
    std::filesystem::create_directories(made.caDirectory);
    // Building this list runs nothing; the lambdas only put argument lists together. The order
    // counts: the CA and the request must exist before the signing, and the CA's copy must be in
    // its directory before rehash gives it the hash name.
    const std::vector<std::vector<std::string>> steps = {
        withKey({openssl, "req", "-x509", "-new", "-subj", "/CN=Ravelport Test CA", "-days", "3650", "-extensions",
                 "authority", "-out", made.caFile},
                directory + "/ca.key"),
        withKey({openssl, "req", "-new", "-subj", "/CN=localhost", "-out", request}, serverKey),
        signedByCa("good", "for_localhost", {"-days", "365"}),
        signedByCa("expired", "for_localhost", {"-startdate", "20200101000000Z", "-enddate", "20210101000000Z"}),
        signedByCa("not-yet-valid", "for_localhost", {"-startdate", "20900101000000Z", "-enddate", "20910101000000Z"}),
        signedByCa("other-host", "for_other", {"-days", "365"}),
        withKey({openssl, "req", "-x509", "-new", "-subj", "/CN=localhost", "-days", "365", "-extensions",
                 "for_localhost", "-out", directory + "/self-signed.pem"},
                directory + "/self-signed.key"),
        {openssl, "x509", "-in", made.caFile, "-out", made.caDirectory + "/ca.pem"},
        {openssl, "rehash", made.caDirectory},
    };
    // After a failure the ServerCertificate fields are still empty although caFile is already set,
    // so callers have to look at error first. step[1] is the subcommand, which gives for example
    // "openssl ca failed".
    for (const std::vector<std::string>& step : steps) {
        if (!runProgram(step)) {
            made.error = "openssl " + step[1] + " failed";
            return made;
        }
    }
    // These certificates were signed from the same request, so they all belong to the one server
    // key.
    auto signedWithServerKey = [&](const std::string& name) {
        return ServerCertificate{directory + "/" + name + ".pem", serverKey};
    };
    made.good = signedWithServerKey("good");
    made.expired = signedWithServerKey("expired");
    made.notYetValid = signedWithServerKey("not-yet-valid");
    made.otherHost = signedWithServerKey("other-host");
    made.selfSigned = {directory + "/self-signed.pem", directory + "/self-signed.key"};
    return made;
}

TlsNginx::TlsNginx(const TlsNginxSettings& settings) {
    // The block is built inside the lambda because it contains the port passed to that call. The
    // plain port is picked there too, and stays 0 without plain HTTP.
    server = startOnFreePort([&](unsigned short tlsPort) {
        plainListenPort = settings.plainHttp ? freeLoopbackPort() : 0;
        std::string block = "  server {\n    listen 127.0.0.1:" + std::to_string(tlsPort) + " ssl;\n";
        if (settings.plainHttp) block += "    listen 127.0.0.1:" + std::to_string(plainListenPort) + ";\n";
        block += "    set $tls_port " + std::to_string(tlsPort) + ";\n    set $plain_port " +
                 std::to_string(plainListenPort) + ";\n";
        block += "    ssl_certificate " + settings.certificate.certificateFile + ";\n" +
                 "    ssl_certificate_key " + settings.certificate.keyFile + ";\n" +
                 "    ssl_protocols " + settings.protocols + ";\n" + "    root " + settings.root + ";\n" +
                 settings.serverDirectives + "  }\n";
        return startNginx(settings.workDirectory, block, tlsPort);
    });
}

CuttingRelay::CuttingRelay(unsigned short serverPort, size_t bytesToClient) : limit(bytesToClient), target(serverPort) {
    listener = boundLoopbackSocket(listenPort);
    ::listen(listener, 1);
    // The thread starts last because run() reads listener, limit and target. A client may connect
    // before the thread polls, as the listening socket queues it.
    worker = std::thread([this] { run(); });
}

CuttingRelay::~CuttingRelay() {
    // The thread may still be using the listener, so it is joined before the close. If no client
    // ever came, this can take the full 20 s.
    worker.join();
    ::close(listener);
}

void CuttingRelay::run() {
    pollfd waiting = {listener, POLLIN, 0};
    if (::poll(&waiting, 1, relayPatienceMs) <= 0) return;
    const int client = ::accept(listener, nullptr, nullptr);
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(target);
    if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) forward(client, server);
    ::close(server);
    ::close(client);
}

void CuttingRelay::forward(int client, int server) {
    size_t forwarded = 0;
    char buffer[16384];
    while (forwarded < limit) {
        pollfd both[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(both, 2, relayPatienceMs) <= 0) return;
        // Any event counts, also a hang-up or an error; recv then gives 0 or -1 and the relay
        // ends.
        if (both[0].revents) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0 || ::send(server, buffer, static_cast<size_t>(got), MSG_NOSIGNAL) != got) return;
        }
        if (both[1].revents) {
            // The read never goes past the limit. With 200000 bytes and full reads, twelve of
            // 16384 make 196608 and the thirteenth takes at most 3392. Bytes from the client are
            // not counted.
            const ssize_t got = ::recv(server, buffer, std::min(sizeof buffer, limit - forwarded), 0);
            if (got <= 0 || ::send(client, buffer, static_cast<size_t>(got), MSG_NOSIGNAL) != got) return;
            forwarded += static_cast<size_t>(got);
        }
    }
}
