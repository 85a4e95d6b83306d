// Benchmarks of the repository model: scan and merge set against plain baselines, and a level of
// case variants against one of distinct names, in one run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "mirror_generator.h"
#include "repository/repo_tree.h"

// Compares scanMirror with find and parseIndex with a plain hash join, then sets larger, flatter
// and case-variant inputs against simpler ones, and prints times and ratios. The mirrors are
// written below the given directory on the first run and reused later. Most steps in main share
// one tree, so their order matters: the local files are collected after a scan and before the
// first merge changes the tree. Peak memory comes from a child, the program itself started with
// --rss-child.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best of several runs, each after its untimed preparation.
double bestOf(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        // The preparation runs before every round and outside the clock, so work may use up or
        // change what it is given.
        prepare();
        best = std::min(best, secondsOf(work));
    }
    return best;
}

// args is taken by value because argv needs writable strings. Without output the child keeps this
// process's standard output; without usage the figures are dropped.
int runAndWait(std::vector<std::string> args, const char* output, rusage* usage = nullptr) {
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // There is no O_CREAT, so output must name something that exists, such as /dev/null.
    if (output) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    // Destroyed before the result is checked, so that a failed spawn releases the actions too.
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    rusage ignored{};
    wait4(child, &status, 0, usage ? usage : &ignored);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void runFind(const std::string& directory) {
    // The %s makes find look up the size of each file instead of only listing names, which brings
    // its work closer to that of a scan.
    runAndWait({"find", directory, "-printf", "%s %p\n"}, "/dev/null");
}

// Counts files only: a directory adds what lies below it, and an empty one adds nothing.
std::size_t countEntries(const RepoDir& level) {
    std::size_t count = 0;
    for (const RepoEntry* entry = level.first; entry; entry = entry->next)
        count += entry->subDir ? countEntries(*entry->subDir) : 1;
    return count;
}

// Flattens the tree into a map from full path to size, the form in which hashJoin looks archives
// up. Should a path occur twice, emplace keeps the first.
void collectFiles(const RepoDir& level, std::unordered_map<std::string, QUAD>& files) {
    for (const RepoEntry* entry = level.first; entry; entry = entry->next) {
        if (entry->subDir)
            collectFiles(*entry->subDir, files);
        else
            files.emplace(entryPath(*entry), entry->size);
    }
}

// The baseline of the merge: the same lines split into their fields, each archive probed once in
// a hash map of the local files by its full path.
std::size_t hashJoin(std::string_view text, const std::unordered_map<std::string, QUAD>& files) {
    std::size_t matched = 0;
    std::string key;
    while (!text.empty()) {
        // A last line without a newline gives npos, which min turns into the end of the text.
        const auto end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        // The limit matters on such a last line, where end + 1 would reach beyond the view.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line[0] == ';') continue;
        // In "game/puzzle Kobaru17.lha 0 : text" the spaces are at 11, 24 and 26, which gives the
        // directory, the name and the size "0". The split relies on lines having these three
        // spaces, as generated ones do.
        const auto first = line.find(' ');
        const auto second = line.find(' ', first + 1);
        const auto third = line.find(' ', second + 1);
        const QUAD size = parseSignedNumber(line.substr(second + 1, third - second - 1));
        const auto colon = line.find(':', third);
        // The same string is refilled for each line, so its storage is reused instead of allocated
        // anew.
        key.assign(line.substr(0, first)).append("/").append(line.substr(first + 1, second - first - 1));
        const auto found = files.find(key);
        // An archive counts when it exists locally with the index's size and its line has a colon,
        // so the search for the description is part of the measured work too.
        if (found != files.end() && found->second == size && colon != std::string_view::npos) ++matched;
    }
    return matched;
}

double scanPlusMergeSeconds(const std::string& mirror, const std::string& index) {
    RepoDir root;
    // Only emptying the tree is left out of the time; the scan and the merge are timed together.
    return bestOf(3, [&] { clearDir(root); }, [&] {
        scanMirror(root, mirror.c_str());
        parseIndex(index.data(), index.size(), root);
    });
}

// Holds the tree and the index text together, so the peak covers both. The directory must be the
// mirror of 100,000 archives, and a tree without files makes the child fail.
int rssChild(const std::string& mirror) {
    RepoDir root;
    scanMirror(root, mirror.c_str());
    const std::string index = generateIndexText(100000);
    parseIndex(index.data(), index.size(), root);
    return countEntries(root) > 0 ? 0 : 1;
}

// The names of the case-variant benchmark: count spellings of one 17-letter name, or count
// distinct names of the same length, all in the one directory "flat".
std::string variantName(std::size_t number) {
    // Bit i of the number makes letter i upper case: 5 is binary 101 and gives
    // "AbCdefghijklmnopq.lha". Seventeen letters allow 131,072 spellings, enough for 100,000
    // files, which a file system that ignores case could not keep apart.
    std::string name = "abcdefghijklmnopq";
    for (std::size_t i = 0; i < name.size(); ++i)
        if (number >> i & 1) name[i] = static_cast<char>(name[i] - 32);
    return name + ".lha";
}

std::string distinctName(std::size_t number) {
    char name[32];
    // One letter and sixteen digits match the seventeen letters of the variants: 42 gives
    // "a0000000000000042.lha".
    std::snprintf(name, sizeof name, "a%016zu.lha", number);
    return name;
}

bool writeNamedMirror(const std::string& directory, std::size_t count, std::string (*nameOf)(std::size_t)) {
    std::filesystem::create_directories(directory + "/flat");
    for (std::size_t number = 0; number < count; ++number) {
        const int fd = ::open((directory + "/flat/" + nameOf(number)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        ::close(fd);
    }
    return true;
}

std::string namedIndex(std::size_t count, std::string (*nameOf)(std::size_t)) {
    std::string index;
    // Size 0 equals that of the empty files from writeNamedMirror, so the index agrees with the
    // mirror on every entry.
    for (std::size_t number = 0; number < count; ++number) index += "flat " + nameOf(number) + " 0 : an archive\n";
    return index;
}

void print(const char* name, double value) { std::printf("%s %.3f\n", name, value); }

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--rss-child") return rssChild(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WORK_DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string work = argv[1];
    const std::string mirror100k = work + "/mirror100k", flat50k = work + "/flat50k", spread50k = work + "/spread50k";
    const std::string variants100k = work + "/variants100k", distinct100k = work + "/distinct100k";
    for (const auto& [directory, nameOf] : {std::pair{variants100k, &variantName}, std::pair{distinct100k, &distinctName}}) {
        // The marker is made only after the whole mirror is written, so an interrupted run is not
        // taken for a finished one and the files are written again.
        if (!std::filesystem::exists(directory + ".complete")) {
            if (!writeNamedMirror(directory, 100000, nameOf)) return 1;
            std::fclose(std::fopen((directory + ".complete").c_str(), "w"));
        }
    }
    for (const auto& [directory, count, layout] : {std::tuple{mirror100k, 100000, MirrorLayout::Categories},
                                                   {flat50k, 50000, MirrorLayout::Flat},
                                                   {spread50k, 50000, MirrorLayout::Categories}}) {
        std::filesystem::create_directories(directory);
        if (!std::filesystem::exists(directory + ".complete")) {
            if (!generateMirror(directory, std::size_t(count), layout)) return 1;
            std::fclose(std::fopen((directory + ".complete").c_str(), "w"));
        }
    }

    // First, while this process is still small: a spawned child's peak starts from its parent's.
    rusage usage{};
    const int childResult = runAndWait({argv[0], "--rss-child", mirror100k}, nullptr, &usage);

    // Scan against find, alternating so that both see the same warm cache.
    RepoDir root;
    // This find and the scan after it are untimed; they fill the file system's caches before the
    // first measured round.
    runFind(mirror100k);
    scanMirror(root, mirror100k.c_str());
    const std::size_t mirrorFiles = countEntries(root);
    double bestScan = 1e30, bestFind = 1e30;
    for (int run = 0; run < 5; ++run) {
        bestFind = std::min(bestFind, secondsOf([&] { runFind(mirror100k); }));
        bestScan = std::min(bestScan, secondsOf([&] { scanMirror(root, mirror100k.c_str()); }));
    }

    // Merge against the hash join, both on the scanned tree of the same mirror.
    const std::string index100k = generateIndexText(100000);
    std::unordered_map<std::string, QUAD> localFiles;
    // This must come before the first parseIndex on root, so that the map holds local files and
    // sizes as scanned.
    collectFiles(root, localFiles);
    // Added up over the runs and tested at the end, so a join that finds nothing makes the program
    // fail.
    std::size_t matched = 0;
    // The join only reads its inputs and needs no preparation, whereas the merge below alters its
    // tree and gets a fresh scan before each run.
    const double bestJoin = bestOf(5, [] {}, [&] { matched += hashJoin(index100k, localFiles); });
    const double bestMerge = bestOf(5, [&] { scanMirror(root, mirror100k.c_str()); },
                                    [&] { parseIndex(index100k.data(), index100k.size(), root); });

    // Scaling of the merge on generated trees of both sizes.
    const std::string index200k = generateIndexText(200000);
    // Trees generated in memory keep the disk out of this comparison. A merge whose time grows in
    // step with the number of archives gives a ratio near 2.
    const double merge100k = bestOf(3, [&] { generateTree(root, 100000); },
                                    [&] { parseIndex(index100k.data(), index100k.size(), root); });
    const double merge200k = bestOf(3, [&] { generateTree(root, 200000); },
                                    [&] { parseIndex(index200k.data(), index200k.size(), root); });
    // Empties the shared tree, which is no longer needed: the scans below build trees of their
    // own.
    clearDir(root);

    // The index must use the mirror's layout, or its paths would not meet the scanned ones.
    const double flat = scanPlusMergeSeconds(flat50k, generateIndexText(50000, MirrorLayout::Flat));
    const double spread = scanPlusMergeSeconds(spread50k, generateIndexText(50000));
    const double variants = scanPlusMergeSeconds(variants100k, namedIndex(100000, variantName));
    const double distinct = scanPlusMergeSeconds(distinct100k, namedIndex(100000, distinctName));

    print("scan_vs_find_ratio", bestScan / bestFind);
    print("scan_100k_ms", bestScan * 1000);
    print("find_100k_ms", bestFind * 1000);
    print("mirror_files_100k", double(mirrorFiles));
    print("merge_vs_hashjoin_ratio", bestMerge / bestJoin);
    print("merge_100k_ms", bestMerge * 1000);
    print("hashjoin_100k_ms", bestJoin * 1000);
    print("merge_scaling_200k_over_100k", merge200k / merge100k);
    print("flat_level_50k_ms", flat * 1000);
    print("spread_50k_ms", spread * 1000);
    print("flat_over_spread_ratio", flat / spread);
    print("case_variants_100k_ms", variants * 1000);
    print("distinct_100k_ms", distinct * 1000);
    print("case_variants_100k_over_distinct_100k", variants / distinct);
    // Kilobytes divided by 1,024; -1 marks a child that failed, whose usage would mean nothing.
    print("peak_rss_100k_mb", childResult == 0 ? double(usage.ru_maxrss) / 1024.0 : -1.0);
    return matched > 0 ? 0 : 1;
}
