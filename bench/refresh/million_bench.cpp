// The headless refresh of a million archives (the program's `--sync --dry-run`) against a baseline
// that does the same work with standard tools: curl fetches the index from the same nginx, find
// lists the mirror, sort orders both lists and join pairs them. Each side is one process tree of
// its own, started the same way; the rounds are interleaved and printed on stderr.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_run.h"
#include "mirror_generator.h"
#include "real_servers.h"

namespace {

constexpr int kRounds = 3;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: refresh_million_bench PROGRAM [ARCHIVES]\n");
        return 2;
    }
    const std::string program = argv[1];
    const std::size_t archives = argc > 2 ? std::stoul(argv[2]) : 1'000'000;
    char workTemplate[] = "/tmp/ravel-million-bench-XXXXXX";
    const std::filesystem::path work = mkdtemp(workTemplate);
    const std::string mirror = work / "mirror";
    const std::string repository = work / "repository";
    std::filesystem::create_directories(mirror);
    std::filesystem::create_directories(repository + "/share");
    std::fprintf(stderr, "writing a mirror and an index of %zu archives below %s\n", archives, work.c_str());
    if (!generateMirror(mirror, archives)) {
        std::fprintf(stderr, "cannot write the mirror below %s\n", mirror.c_str());
        return 1;
    }
    std::ofstream(repository + "/share/FULLINDEX.readme", std::ios::binary) << generateIndexText(archives);
    // The program's own settings and state go to the work directory, never the person's.
    ::setenv("HOME", work.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (work / "state").c_str(), 1);
    ::sync();

    int status = 0;
    {
        RealServer nginx = RealServer::nginx(repository, work / "nginx");
        if (!nginx.error().empty()) {
            std::fprintf(stderr, "nginx: %s\n", nginx.error().c_str());
            return 1;
        }
        const std::string server = "127.0.0.1:" + std::to_string(nginx.port());
        const std::string url = "http://" + server + "/share/FULLINDEX.readme";
        const std::string w = work.string();
        // The index's "path name size : text" and find's "path/name size", each as "path/name size", paired by join.
        const std::string baseline =
            "curl -s -o '" + w + "/index' '" + url + "' && "
            "find '" + mirror + "' -type f -printf '%P %s\\n' | LC_ALL=C sort > '" + w + "/local' && "
            "awk '$1 !~ /^;/ && NF >= 3 { print ($1 == \"\" ? $2 : $1 \"/\" $2), $3 }' '" + w + "/index' | "
            "LC_ALL=C sort > '" + w + "/listed' && "
            "LC_ALL=C join -a 1 -a 2 '" + w + "/local' '" + w + "/listed' > '" + w + "/joined'";
        ChildRun bestOwn, bestBaseline;
        bestOwn.seconds = bestBaseline.seconds = 1e300;
        for (int round = 0; round < kRounds; ++round) {
            const ChildRun own = runChild({program, "--sync", "--dry-run", "--mirror", mirror, "--server", server}, true);
            const ChildRun reference = runChild({"sh", "-c", baseline}, true);
            // The dry run exits 0, or 1 for the files it would fail on; never a crash.
            if (own.status < 0 || own.status > 1 || reference.status != 0) status = 1;
            std::fprintf(stderr, "round %d: the program %.0f ms (%ld KB peak, exit %d), the baseline %.0f ms\n", round + 1,
                         own.seconds * 1000, own.peakKilobytes, own.status, reference.seconds * 1000);
            if (own.seconds < bestOwn.seconds) bestOwn = own;
            bestBaseline.seconds = std::min(bestBaseline.seconds, reference.seconds);
        }
        const char* size = archives == 1'000'000 ? "1m" : nullptr;
        const std::string tag = size ? size : std::to_string(archives);
        std::printf("refresh_%s_ms %.0f\n", tag.c_str(), bestOwn.seconds * 1000);
        std::printf("refresh_%s_baseline_ms %.0f\n", tag.c_str(), bestBaseline.seconds * 1000);
        std::printf("refresh_%s_vs_baseline_ratio %.2f\n", tag.c_str(), bestOwn.seconds / bestBaseline.seconds);
        std::printf("refresh_%s_bytes_per_archive %.0f\n", tag.c_str(),
                    static_cast<double>(bestOwn.peakKilobytes) * 1024.0 / static_cast<double>(archives));
    }
    std::filesystem::remove_all(work);
    return status;
}
