// Times refreshMirror of a 100,000-archive repository served by nginx, against the sum of its
// parts measured alone (scan, a curl download of the index, the merge), and the search. Each
// refresh and each curl download opens a connection of its own, and curl's time is its own
// transfer's, without its process start.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/app_context.h"
#include "app/refresh_mirror.h"
#include "mirror_generator.h"
#include "platform/toolkit/startup.h"
#include "platform/toolkit/toolkit.h"
#include "real_servers.h"
#include "repository/repo_tree.h"
#include "ui/search.h"
#include "ui/window_session.h"

// Writes a generated mirror and repository, serves the repository through nginx and compares the
// time of a whole refresh with the summed times of its parts; a ratio above 1 is what the refresh
// costs beyond them. A first, untimed refresh has to succeed before the timed ones and the search
// run on the same context. At the end the program starts itself with --peak-memory while the
// server is still up. That child prints the memory line, and its status becomes the exit code.
extern char** environ;

namespace {

constexpr std::size_t kArchives = 100'000;
constexpr int kRounds = 3;

// Nothing is reset between the rounds, so run must be repeatable as it stands. Work that uses up
// its input needs a loop of its own, like the merge in main.
double bestMilliseconds(const std::function<void()>& run) {
    double best = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

int runAndWait(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    // posix_spawnp searches PATH, so a bare "curl" is enough. The result is -1 when the child
    // cannot be started or ends by a signal.
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// curl's own time for one download of url into target, on a connection of its own; a large number
// when it fails.
double curlTransferMilliseconds(const std::string& url, const std::string& target) {
    const std::string command = "curl -s -o '" + target + "' -w '%{time_total}' '" + url + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return 1e300;
    char text[64] = {};
    const std::size_t got = std::fread(text, 1, sizeof text - 1, pipe);
    const int status = ::pclose(pipe);
    if (status != 0 || got == 0) return 1e300;
    return std::strtod(text, nullptr) * 1000;
}

// The high-water mark of this process image: unlike getrusage's maxrss it starts afresh at exec,
// so the parent's own peak does not count.
double peakResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    // The label's six characters are cut off; stod then skips the blanks and stops at the unit.
    // "VmHWM: 204800 kB" gives 200.0.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

// An application context as start-up leaves it, pointed at the mirror and the server.
bool startApplication(WindowSession& session, const std::string& mirror, const std::string& server) {
    createWindowSession(session);
    if (!session.ok) return false;
    AppContext& app = session.app;
    app.prefs->mirrorPath = mirror + "/";
    app.prefs->server = server;
    return true;
}

// The child that measures the whole program's peak memory after one refresh.
int measurePeakMemory(int argc, char** argv, const std::string& mirror, const std::string& server) {
    if (!openToolkit(argc, argv)) return 1;
    WindowSession session;
    if (!startApplication(session, mirror, server) || refreshMirror(session.app) != 1) return 1;
    std::printf("peak_rss_100k_mb %.1f\n", peakResidentMegabytes());
    destroyWindowSession(session);
    closeToolkit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--peak-memory") return measurePeakMemory(argc, argv, argv[2], argv[3]);

    char workTemplate[] = "/tmp/ravel-refresh-bench-XXXXXX";
    const std::filesystem::path work = mkdtemp(workTemplate);
    const std::string mirror = work / "mirror";
    const std::string repository = work / "repository";
    std::filesystem::create_directories(mirror);
    std::filesystem::create_directories(repository + "/share");
    if (!generateMirror(mirror, kArchives)) {
        std::fprintf(stderr, "cannot write the mirror below %s\n", mirror.c_str());
        return 1;
    }
    const std::string indexText = generateIndexText(kArchives);
    std::ofstream(repository + "/share/FULLINDEX.readme", std::ios::binary) << indexText;

    RealServer nginx = RealServer::nginx(repository, work / "nginx");
    if (!nginx.error().empty()) {
        std::fprintf(stderr, "nginx: %s\n", nginx.error().c_str());
        return 1;
    }
    const std::string server = "127.0.0.1:" + std::to_string(nginx.port());
    if (!openToolkit(argc, argv)) return 1;

    WindowSession session;
    AppContext& app = session.app;
    if (!startApplication(session, mirror, server) || refreshMirror(app) != 1) {
        std::fprintf(stderr, "the refresh did not complete\n");
        return 1;
    }
    const double refresh = bestMilliseconds([&] {
        app.keptConnection.reset();
        // Each refresh fetches the whole index as a first one does, not the 304 of an unchanged one.
        std::filesystem::remove(mirror + "/.FULLINDEX.readme.ravelport-validator");
        refreshMirror(app);
    });

    RepoDir scanned;
    const double scan = bestMilliseconds([&] { scanMirror(scanned, (mirror + "/").c_str()); });
    const std::string url = "http://" + server + "/share/FULLINDEX.readme";
    const std::string curlTarget = work / "curl-index";
    double download = 1e300;
    for (int round = 0; round < kRounds; ++round) download = std::min(download, curlTransferMilliseconds(url, curlTarget));
    double merge = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        scanMirror(scanned, (mirror + "/").c_str());
        const auto start = std::chrono::steady_clock::now();
        parseIndex(indexText.data(), indexText.size(), scanned);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        merge = std::min(merge, took.count());
    }

    SetGadgetAttrs(session.gui.searchTextGadget, session.gui.searchWindow, nullptr, {{STRINGA_TextVal, "aro"}});
    const double search = bestMilliseconds([&] { runSearch(session.gui, *app.tree); });

    std::printf("refresh_100k_ms %.1f\n", refresh);
    std::printf("refresh_vs_parts_ratio %.2f\n", refresh / (scan + download + merge));
    std::printf("search_100k_ms %.1f\n", search);
    std::fflush(stdout);
    destroyWindowSession(session);
    closeToolkit();

    const int peak = runAndWait({argv[0], "--peak-memory", mirror, server});
    std::filesystem::remove_all(work);
    return peak;
}
