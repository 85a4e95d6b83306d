// downloadFile against nginx on loopback: a 100 MB file (plain and over HTTPS) and 500 small files, each compared
// with curl; peak memory; and the rest of a 100 MB download stopped at 90 % against the whole of it.
//
// Every figure is the best of a few rounds, so that a busy machine slows a round rather than the result.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "child_run.h"
#include "http/download_batch.h"
#include "http/download_jobs.h"
#include "random_file.h"
#include "real_servers.h"
#include "repository/partial_file.h"
#include "tls_servers.h"

namespace {

constexpr int rounds = 3;
constexpr int bigRounds = 5;  // a 100 MB download is short enough to repeat, and a busy machine spreads its times
constexpr size_t bigFileBytes = 100 * 1000 * 1000;
// 90,000,000 bytes; multiplying before dividing keeps the integer result exact.
constexpr QUAD stopAtBytes = static_cast<QUAD>(bigFileBytes) * 9 / 10;
constexpr int smallFileCount = 500;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

LONG keepGoing(TransferContext*, QUAD, QUAD) { return 0; }
LONG stopAtNinetyPercent(TransferContext*, QUAD current, QUAD) { return current >= stopAtBytes ? 1 : 0; }

std::unique_ptr<AppContext> makeApp(const std::string& mirror, const std::string& server,
                                    const std::string& caFile = std::string()) {
    auto app = std::make_unique<AppContext>();
    app->prefs = std::make_unique<Prefs>();
    app->prefs->mirrorPath = mirror;
    app->prefs->server = server;
    // An empty caFile leaves the preference at its default instead of overwriting it.
    if (!caFile.empty()) app->prefs->caFile = caFile;
    return app;
}

std::string plainServer(unsigned short port) { return "127.0.0.1:" + std::to_string(port); }

// The child's side of a measured download: one downloadFile in a process of its own.
int fetchOne(const std::string& mirror, const std::string& server, const std::string& caFile,
             const std::string& directory, const std::string& name) {
    auto app = makeApp(mirror, server, caFile);
    // downloadFile returns 1 on success; any other result becomes exit code 1, which the parent
    // sees in ChildRun::status.
    return downloadFile(*app, directory.c_str(), name.c_str(), keepGoing) == 1 ? 0 : 1;
}

std::string smallName(int index) { return "f" + std::to_string(index) + ".lha"; }

// The child's side of the small files: every one of them in turn as one batch, in one process and
// over the connection each download keeps for the next, as Download Changed fetches them.
int fetchSmall(const std::string& mirror, const std::string& server) {
    auto app = makeApp(mirror, server);
    beginDownloadBatch(*app);
    int status = 0;
    for (int i = 0; i < smallFileCount; ++i)
        if (downloadFile(*app, "small", smallName(i).c_str(), keepGoing) != 1) status = 1;
    endDownloadBatch(*app);
    for (const TransferReport& report : takeSettledFiles(*app))
        if (report.code != TRANSFER_OK) status = 1;
    return status;
}

// A curl config that fetches every small file in one process, reusing its connection as the
// program does, into the same names below the mirror.
std::string writeSmallCurlConfig(const std::string& path, const std::string& url, const std::string& mirror) {
    std::ofstream config(path);
    for (int i = 0; i < smallFileCount; ++i)
        config << "url = \"" << url << "small/" << smallName(i) << "\"\noutput = \"" << mirror << "curl-small/"
               << smallName(i) << "\"\n";
    return path;
}

// The best time of the program's download of the big file in a child of its own and of curl's.
struct Comparison {
    double own = 1e9;
    double curl = 1e9;
    long peakKilobytes = 0;
    bool failed = false;
};

// Each round runs the program and curl directly after each other, so that both meet a similar
// load. The two best times may come from different rounds, while the memory figure is the highest
// of all rounds.
Comparison compareBigDownload(const std::string& self, const std::string& mirror, const std::string& server,
                              const std::string& caFile, const std::vector<std::string>& curlCommand) {
    Comparison best;
    for (int round = 0; round < bigRounds; ++round) {
        // These seven arguments are what main tests for with argc == 7. Over plain HTTP caFile is
        // empty but is still passed as an argument, which keeps the count and the positions right.
        const ChildRun own = runChild({self, "--fetch", mirror, server, caFile, "big", "file.bin"});
        const ChildRun reference = runChild(curlCommand);
        // file_size throws when the file is missing, so it is asked only after both children have
        // exited with 0.
        if (own.status != 0 || reference.status != 0 ||
            std::filesystem::file_size(mirror + "big/file.bin") != bigFileBytes)
            best.failed = true;
        best.own = std::min(best.own, own.seconds);
        best.curl = std::min(best.curl, reference.seconds);
        best.peakKilobytes = std::max(best.peakKilobytes, own.peakKilobytes);
    }
    std::fprintf(stderr, "%s: the program %.3f s, curl %.3f s\n", server.c_str(), best.own, best.curl);
    return best;
}

// The best time of finishing the big file after a download stopped at 90 %, over the best of
// downloading it whole, both in this process; false when a download fails or does not resume.
bool resumeOverWhole(const std::string& mirror, const std::string& server, double& ratio) {
    const std::string target = mirror + "big/file.bin";
    double bestWhole = 1e9, bestRest = 1e9;
    bool fine = true;
    for (int round = 0; round < bigRounds; ++round) {
        // Without the removal a file from the previous round would be there already, and the timed
        // download would not start from nothing.
        std::filesystem::remove(target);
        auto app = makeApp(mirror, server);
        auto start = Clock::now();
        // The call stands left of && so that it runs even after an earlier failure; fine stays
        // false once it has become false.
        fine = downloadFile(*app, "big", "file.bin", keepGoing) == 1 && fine;
        bestWhole = std::min(bestWhole, secondsSince(start));
        std::filesystem::remove(target);
        fine = downloadFile(*app, "big", "file.bin", stopAtNinetyPercent) == -1 && fine;
        // At least 90,000,000 bytes must have been kept, or the next step would time more than the
        // last tenth.
        fine = std::filesystem::file_size(mirror + "big/" + partialFileName("file.bin")) >= stopAtBytes && fine;
        start = Clock::now();
        // Status 206 is Partial Content: the server sent a range. A 200 would mean that the whole
        // file was fetched again, which must not pass as a resume.
        fine = downloadFile(*app, "big", "file.bin", keepGoing) == 1 && app->lastTransfer.httpStatus == 206 && fine;
        bestRest = std::min(bestRest, secondsSince(start));
        fine = std::filesystem::file_size(target) == bigFileBytes && fine;
    }
    // If the time depended on the bytes alone, this would be about 0.1, for 10 of 100 MB.
    ratio = bestRest / bestWhole;
    std::fprintf(stderr, "the rest after 90 %%: %.3f s, the whole: %.3f s\n", bestRest, bestWhole);
    return fine;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::string(argv[1]) == "--fetch") return fetchOne(argv[2], argv[3], argv[4], argv[5], argv[6]);
    if (argc == 4 && std::string(argv[1]) == "--fetch-small") return fetchSmall(argv[2], argv[3]);

    const std::string self = std::filesystem::canonical("/proc/self/exe");
    const std::string curl = findExecutable("curl");
    if (curl.empty()) {
        std::fprintf(stderr, "curl is not installed\n");
        return 1;
    }
    const std::filesystem::path base = std::filesystem::temp_directory_path() / ("ravelport-http-bench-" + std::to_string(::getpid()));
    const std::string root = (base / "root").string() + "/";
    const std::string work = (base / "nginx").string() + "/";
    const std::string mirror = (base / "mirror").string() + "/";
    std::filesystem::create_directories(mirror);
    writeRandomFile(root + "share/big/file.bin", bigFileBytes, 7);
    std::mt19937 sizes(11);
    for (int i = 0; i < smallFileCount; ++i)
        writeRandomFile(root + "share/small/" + smallName(i), 1000 + sizes() % 19001, static_cast<unsigned>(i));

    int exitCode = 0;
    {
        RealServer nginx = RealServer::nginx(root, work);
        if (!nginx.error().empty()) {
            std::fprintf(stderr, "%s\n", nginx.error().c_str());
            std::filesystem::remove_all(base);
            return 1;
        }
        const std::string port = std::to_string(nginx.port());
        const std::string url = "http://127.0.0.1:" + port + "/share/";

        const Comparison plain = compareBigDownload(self, mirror, plainServer(nginx.port()), "",
                                                    {curl, "-s", "-o", mirror + "curl.bin", url + "big/file.bin"});
        if (plain.failed) exitCode = 1;
        std::printf("download_100mb_vs_curl_ratio %.3f\n", plain.own / plain.curl);

        double resumeRatio = 0;
        if (!resumeOverWhole(mirror, plainServer(nginx.port()), resumeRatio)) exitCode = 1;
        std::printf("resume_90pct_ms_over_full_ms %.3f\n", resumeRatio);

        const TestCertificates certificates = makeTestCertificates((base / "certificates").string());
        TlsNginxSettings settings;
        settings.root = root;
        settings.workDirectory = (base / "nginx-tls").string();
        settings.certificate = certificates.good;
        const TlsNginx secure(settings);
        if (!certificates.error.empty() || !secure.error().empty()) {
            std::fprintf(stderr, "no nginx with TLS: %s%s\n", certificates.error.c_str(), secure.error().c_str());
            exitCode = 1;
        } else {
            const std::string secureUrl = "https://127.0.0.1:" + std::to_string(secure.port());
            const Comparison overTls =
                compareBigDownload(self, mirror, secureUrl, certificates.caFile,
                                   {curl, "-s", "--cacert", certificates.caFile, "-o", mirror + "curl.bin",
                                    secureUrl + "/share/big/file.bin"});
            if (overTls.failed) exitCode = 1;
            std::printf("https_100mb_vs_curl_ratio %.3f\n", overTls.own / overTls.curl);
        }

        // Both sides in a process of their own, started once for all 500 files, the rounds interleaved.
        const std::string smallConfig = writeSmallCurlConfig((base / "curl-small.cfg").string(), url, mirror);
        std::filesystem::create_directories(mirror + "curl-small");
        double bestSmall = 1e9, bestSmallCurl = 1e9;
        for (int round = 0; round < rounds; ++round) {
            std::filesystem::remove_all(mirror + "small");
            const ChildRun own = runChild({self, "--fetch-small", mirror, plainServer(nginx.port())});
            const ChildRun reference = runChild({curl, "-s", "--fail", "-K", smallConfig});
            if (own.status != 0 || reference.status != 0) exitCode = 1;
            std::fprintf(stderr, "500 small files, round %d: the program %.3f s, curl -K %.3f s\n", round + 1,
                         own.seconds, reference.seconds);
            bestSmall = std::min(bestSmall, own.seconds);
            bestSmallCurl = std::min(bestSmallCurl, reference.seconds);
        }
        std::printf("small_files_500_vs_curl_ratio %.3f\n", bestSmall / bestSmallCurl);
        std::printf("peak_rss_100mb_download_mb %.1f\n", static_cast<double>(plain.peakKilobytes) / 1024.0);
    }
    std::filesystem::remove_all(base);
    if (exitCode != 0) std::fprintf(stderr, "a download failed\n");
    return exitCode;
}
