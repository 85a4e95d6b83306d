// downloadFile against nginx on loopback: a 100 MB file and 500 small files, each compared with curl, and peak memory.
//
// Every figure is the best of a few rounds, so that a busy machine slows a round rather than the result.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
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
#include "http/download_jobs.h"
#include "random_file.h"
#include "real_servers.h"

extern char** environ;

namespace {

constexpr int rounds = 3;
constexpr size_t bigFileBytes = 100 * 1000 * 1000;
constexpr int smallFileCount = 500;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

LONG keepGoing(AppContext*, QUAD, QUAD) { return 0; }

std::unique_ptr<AppContext> makeApp(const std::string& mirror, unsigned short port) {
    auto app = std::make_unique<AppContext>();
    app->prefs = std::make_unique<Prefs>();
    app->prefs->mirrorPath = mirror;
    app->prefs->server = "127.0.0.1:" + std::to_string(port);
    return app;
}

struct ChildRun {
    double seconds = 0;
    long peakKilobytes = 0;
    int status = -1;
};

ChildRun runChild(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t child = -1;
    ChildRun run;
    if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return run;
    rusage usage{};
    int status = 0;
    ::wait4(child, &status, 0, &usage);
    run.seconds = secondsSince(start);
    run.peakKilobytes = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The child's side of a measured download: one downloadFile in a process of its own.
int fetchOne(const std::string& mirror, unsigned short port, const std::string& directory, const std::string& name) {
    auto app = makeApp(mirror, port);
    return downloadFile(*app, directory.c_str(), name.c_str(), keepGoing) == 1 ? 0 : 1;
}

std::string smallName(int index) { return "f" + std::to_string(index) + ".lha"; }

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--fetch")
        return fetchOne(argv[2], static_cast<unsigned short>(std::atoi(argv[3])), argv[4], argv[5]);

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

        double bestOwn = 1e9, bestCurl = 1e9;
        long peakKilobytes = 0;
        for (int round = 0; round < rounds; ++round) {
            const ChildRun own = runChild({self, "--fetch", mirror, port, "big", "file.bin"});
            const ChildRun reference = runChild({curl, "-s", "-o", mirror + "curl.bin", url + "big/file.bin"});
            if (own.status != 0 || reference.status != 0 ||
                std::filesystem::file_size(mirror + "big/file.bin") != bigFileBytes)
                exitCode = 1;
            bestOwn = std::min(bestOwn, own.seconds);
            bestCurl = std::min(bestCurl, reference.seconds);
            peakKilobytes = std::max(peakKilobytes, own.peakKilobytes);
        }
        std::printf("download_100mb_vs_curl_ratio %.3f\n", bestOwn / bestCurl);

        auto app = makeApp(mirror, nginx.port());
        double bestSmall = 1e9, bestSmallCurl = 1e9;
        for (int round = 0; round < rounds; ++round) {
            auto start = Clock::now();
            for (int i = 0; i < smallFileCount; ++i) {
                if (downloadFile(*app, "small", smallName(i).c_str(), keepGoing) != 1) exitCode = 1;
            }
            bestSmall = std::min(bestSmall, secondsSince(start));
            start = Clock::now();
            for (int i = 0; i < smallFileCount; ++i) {
                if (runChild({curl, "-s", "-o", mirror + "curl-small.lha", url + "small/" + smallName(i)}).status != 0)
                    exitCode = 1;
            }
            bestSmallCurl = std::min(bestSmallCurl, secondsSince(start));
        }
        std::printf("small_files_500_vs_curl_ratio %.3f\n", bestSmall / bestSmallCurl);
        std::printf("peak_rss_100mb_download_mb %.1f\n", static_cast<double>(peakKilobytes) / 1024.0);
    }
    std::filesystem::remove_all(base);
    if (exitCode != 0) std::fprintf(stderr, "a download failed\n");
    return exitCode;
}
