// The program's own download of 100 MB over HTTPS against curl's from the same nginx, and what a
// session's start costs the TLS service.
//
// Every figure is the best of a few interleaved rounds, so that a busy machine slows a round rather
// than the result; the rounds go to stderr.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "http/download_jobs.h"
#include "platform/net/socket.h"
#include "platform/net/tls.h"
#include "loopback_connect.h"
#include "random_file.h"
#include "tls_servers.h"

namespace {

constexpr int rounds = 3;
constexpr int handshakes = 50;
// Decimal megabytes, 100,000,000 bytes: main writes the served file at this length, and ownSeconds
// counts a download only when its file on disk has exactly this size.
constexpr size_t bigFileBytes = 100 * 1000 * 1000;
constexpr LONG readSize = 50000;  // what the HTTP client asks for in one read
constexpr LONG waitMs = 100;

using Clock = std::chrono::steady_clock;

LONG keepGoing(TransferContext*, QUAD, QUAD) { return 0; }

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The socket is made non-blocking before the connection is asked for, so connectWaiting has to see
// it through, and later TLS calls on it can report that they would block instead of hanging. The
// caller closes the socket.
LONG connectedSocket(unsigned short port) {
    const LONG s = ISocket->socket(AF_INET, SOCK_STREAM, 0);
    LONG on = 1;
    ISocket->IoctlSocket(s, FIONBIO, reinterpret_cast<char*>(&on));
    connectWaiting(ISocket, s, loopbackAddress(port));
    return s;
}

// Repeats a call while it would block, as the HTTP client does.
template <class Call>
LONG patiently(TlsSession* session, Call call) {
    for (;;) {
        // The error number is read straight after the call it belongs to, before another TLS call
        // can replace it. Only -1 together with TLSERR_WOULDBLOCK leads to another try; a byte
        // count, an end at 0 or a different error goes back to the caller as it is.
        const LONG result = call();
        if (result != -1 || ITls->Errno() != TLSERR_WOULDBLOCK) return result;
        ITls->WaitSession(session, waitMs);
    }
}

// Downloads path into output over a new session; the bytes received, head included, or -1.
long long download(unsigned short port, const std::string& caFile, const std::string& path, const std::string& output) {
    const LONG s = connectedSocket(port);
    const TagItem tags[] = {{TLS_CAFile, caFile.c_str()}, {TAG_DONE, 0}};
    TlsSession* session = ITls->StartSession(s, "localhost", tags);
    // Connection: close makes the server end the connection after the answer, so the loop below
    // can read until 0 without working out the body's length from the head.
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    long long total = -1;
    // One Send has to take the whole request. On a shorter count or an error total stays -1 and
    // the output file is never opened.
    if (patiently(session, [&] { return ITls->Send(session, request.data(), static_cast<LONG>(request.size())); }) ==
        static_cast<LONG>(request.size())) {
        std::FILE* file = std::fopen(output.c_str(), "wb");
        std::vector<char> buffer(readSize);
        total = 0;
        for (;;) {
            const LONG got = patiently(session, [&] { return ITls->Recv(session, buffer.data(), readSize); });
            if (got <= 0) {
                // An error in the middle discards the count, although the bytes before it are
                // already in the file; a plain end at 0 keeps the sum.
                if (got < 0) total = -1;
                break;
            }
            std::fwrite(buffer.data(), 1, static_cast<size_t>(got), file);
            total += got;
        }
        std::fclose(file);
    }
    // The session runs over the socket, so it is ended while the socket is still open.
    ITls->EndSession(session);
    ISocket->CloseSocket(s);
    return total;
}

double curlSeconds(unsigned short port, const std::string& caFile, const std::string& output) {
    const std::string curl = findExecutable("curl");
    const std::string url = "https://localhost:" + std::to_string(port) + "/share/big/big.bin";
    // The clock starts after curl has been looked up but before it is launched, so its process
    // start, connection and handshake are all part of its time.
    const auto started = Clock::now();
    if (curl.empty() || !runProgram({curl, "-s", "--cacert", caFile, "-o", output, url})) return -1;
    return secondsSince(started);
}

// The program's download of the big file into the mirror, as Download does it: its own
// connection, its partial file, the flush to disk and the rename; -1 when it fails.
double ownSeconds(unsigned short port, const std::string& caFile, const std::string& mirror) {
    // Without this the file of an earlier round would still be there, and the size check at the
    // end could pass on old data. The mirror path must end in a slash, because file names are
    // appended to it directly.
    std::filesystem::remove(mirror + "big/big.bin");
    AppContext app;
    app.prefs = std::make_unique<Prefs>();
    app.prefs->mirrorPath = mirror;
    app.prefs->server = "https://localhost:" + std::to_string(port);
    app.prefs->caFile = caFile;
    const auto started = Clock::now();
    if (downloadFile(app, "big", "big.bin", keepGoing) != 1) return -1;
    const double seconds = secondsSince(started);
    // The size is checked after the time was taken, so the check costs the result nothing; a file
    // of another length turns the round into -1.
    return std::filesystem::file_size(mirror + "big/big.bin") == bigFileBytes ? seconds : -1;
}

}  // namespace

int main() {
    // mkdtemp writes the generated name over the X characters, so this must be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/ravelport-tls-bench-XXXXXX";
    const std::string directory = ::mkdtemp(pattern);
    const TestCertificates certificates = makeTestCertificates(directory + "/certificates");
    if (!certificates.error.empty()) {
        std::fprintf(stderr, "%s\n", certificates.error.c_str());
        return 1;
    }
    std::filesystem::create_directories(directory + "/www/share/big");
    std::filesystem::create_directories(directory + "/mirror");
    writeRandomFile(directory + "/www/share/big/big.bin", bigFileBytes, 5);
    std::ofstream(directory + "/www/small.txt") << "small\n";
    int status = 0;
    {
        TlsNginxSettings settings;
        settings.root = directory + "/www";
        settings.workDirectory = directory + "/nginx";
        settings.certificate = certificates.good;
        TlsNginx server(settings);
        // The functions above reach sockets and TLS through these globals, so they are set before
        // the first download.
        SocketBase = OpenLibrary("bsdsocket.library", 0);
        ISocket = static_cast<SocketIFace*>(GetInterface(SocketBase, "main", 1, nullptr));
        TlsBase = OpenLibrary("tls.library", 0);
        ITls = static_cast<TlsIFace*>(GetInterface(TlsBase, "main", 1, nullptr));
        if (!server.error().empty() || !ITls) {
            std::fprintf(stderr, "no TLS server: %s\n", server.error().c_str());
            status = 1;
        } else {
            const std::string output = directory + "/out.bin";
            // The first session is timed alone, which keeps one-time costs out of the later
            // average. Both figures cover the connection, the handshake and the small file: 50
            // sessions in 0.25 s give 5.00 ms each.
            auto started = Clock::now();
            download(server.port(), certificates.caFile, "/small.txt", output);
            const double firstSession = secondsSince(started);
            started = Clock::now();
            for (int round = 0; round < handshakes; ++round)
                download(server.port(), certificates.caFile, "/small.txt", output);
            const double laterSession = secondsSince(started) / handshakes;

            // Start values far above a real round, so the first success replaces them: rounds of
            // 0.52, 0.48 and 0.50 s leave 0.48.
            double ours = 1e9, theirs = 1e9;
            for (int round = 0; round < rounds; ++round) {
                const double own = ownSeconds(server.port(), certificates.caFile, directory + "/mirror/");
                // A failed round of the program makes the exit status 1 but does not end the loop,
                // and its -1 never reaches the minimum.
                if (own < 0) status = 1;
                else ours = std::min(ours, own);
                const double curl = curlSeconds(server.port(), certificates.caFile, output);
                if (curl > 0) theirs = std::min(theirs, curl);
                std::fprintf(stderr, "100 MB over HTTPS, round %d: the program %.3f s, curl %.3f s\n", round + 1, own,
                             curl);
            }
            std::printf("tls_first_session_ms %.2f\n", firstSession * 1000);
            std::printf("tls_later_session_ms %.2f\n", laterSession * 1000);
            std::printf("tls_100mb_s %.3f\n", ours);
            std::printf("curl_https_100mb_s %.3f\n", theirs);
            // Below 1 the program was faster than curl: 0.45 s against 0.50 s prints 0.900.
            std::printf("tls_100mb_vs_curl_ratio %.3f\n", ours / theirs);
        }
        // Released in the reverse order of opening, each interface before the library it came
        // from.
        DropInterface(ITls);
        CloseLibrary(TlsBase);
        DropInterface(ISocket);
        CloseLibrary(SocketBase);
    }
    std::filesystem::remove_all(directory);
    return status;
}
