// A deterministic generator of a repository: its index text, its mirror on disk, its scanned tree.
#include "mirror_generator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>

namespace {

// Derives what it says about an archive from the archive's number, the count and the layout, so
// the index text, the files on disk and the in-memory tree agree without sharing any state. Small
// helpers turn the number into a directory, a name and a description, and predicates decide which
// archives are new, changed or have extra files beside them. The two forEach functions combine
// these into records for a callback, and the text, tree and mirror generators are such callbacks.
// An index fits a mirror only when both are made with the same count and layout.
constexpr std::array<const char*, 15> kCategories = {"biz", "comm", "demo", "dev", "disk", "docs", "game", "gfx",
                                                     "hard", "misc", "mods", "mus", "pix", "text", "util"};
constexpr std::array<const char*, 10> kSubCategories = {"arc", "edit", "misc", "play", "puzzle",
                                                        "shoot", "sys", "tool", "wb", "xtra"};
constexpr std::array<const char*, 16> kSyllables = {"ka", "ro", "mi", "zu", "te", "Lo", "an", "bi",
                                                    "Qu", "ex", "ne", "ta", "vo", "sh", "ri", "ul"};
constexpr std::array<const char*, 24> kWords = {"A", "small", "tool", "to", "play", "game", "with", "fast",
                                                "the", "for", "AmigaOS", "demo", "viewer", "of", "music", "and",
                                                "editor", "new", "version", "fixed", "bugs", "support", "disk", "3D"};

// The splitmix64 step. Unsigned arithmetic wraps by definition, so the same input gives the same
// result on every run; feeding a result back in yields the next number of a sequence.
std::uint64_t mix(std::uint64_t value) {
    value += 0x9e3779b97f4a7c15ull;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ull;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebull;
    return value ^ (value >> 31);
}

std::string directoryOf(std::size_t archive, std::size_t count, MirrorLayout layout) {
    if (layout == MirrorLayout::Flat) return "flat";
    // Multiplying before dividing keeps the fraction, and archive < count keeps the result within
    // 0 to 149. With count 100,000, archive 7,000 gives 10, which is "comm/arc". count must not be
    // zero.
    const std::size_t directory = archive * 150 / count;
    return std::string(kCategories[directory / 10 % 15]) + "/" + kSubCategories[directory % 10];
}

std::string baseNameOf(std::size_t archive) {
    std::uint64_t hash = mix(archive);
    std::string name;
    for (std::size_t syllables = 2 + hash % 3; syllables > 0; --syllables) {
        hash = mix(hash);
        name += kSyllables[hash % kSyllables.size()];
    }
    // Clearing bit 0x20 makes an ASCII letter upper case and leaves "Lo" and "Qu" as they are.
    name[0] = static_cast<char>(name[0] & ~0x20);
    // Syllables can repeat between archives; the number at the end keeps the names distinct.
    return name + std::to_string(archive);
}

std::string descriptionOf(std::size_t archive) {
    std::uint64_t hash = mix(archive ^ 0x5eed);
    const std::size_t length = 10 + hash % 61;
    std::string text;
    while (text.size() < length) {
        hash = mix(hash);
        if (!text.empty()) text += ' ';
        text += kWords[hash % kWords.size()];
    }
    // The loop ends at or beyond length, so this only shortens, possibly in the middle of a word.
    text.resize(length);
    return text;
}

bool isNew(std::size_t archive) { return archive % 10 == 9; }
bool hasLocalReadme(std::size_t archive) { return archive % 7 != 3; }
// These numbers end in 4 and new ones in 9, so a changed archive has a local file to differ from.
bool isChanged(std::size_t archive) { return archive % 20 == 4; }
bool hasObsoleteNeighbour(std::size_t archive) { return archive % 50 == 17; }

bool writeEmptyFile(const std::string& path) {
    // O_TRUNC brings a file left by an earlier run back to zero bytes, the size the index expects.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    return ::close(fd) == 0;
}

}  // namespace

void forEachArchive(std::size_t count, MirrorLayout layout, const std::function<void(const GeneratedArchive&)>& visit) {
    // One record is reused for all calls, so a visitor must copy whatever it wants to keep.
    GeneratedArchive archive;
    for (std::size_t i = 0; i < count; ++i) {
        archive.path = directoryOf(i, count, layout);
        archive.name = baseNameOf(i) + ".lha";
        // Local files are empty, so 0 means equal; a changed archive gets 1 to 100,000, which
        // cannot equal 0.
        archive.size = isChanged(i) ? LONG(1 + mix(i) % 100000) : 0;
        archive.description = descriptionOf(i);
        visit(archive);
    }
}

void forEachLocalFile(std::size_t count, MirrorLayout layout, const std::function<void(const GeneratedFile&)>& visit) {
    GeneratedFile file;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string directory = directoryOf(i, count, layout) + "/";
        const std::string base = baseNameOf(i);
        if (!isNew(i)) visit({directory + base + ".lha", 0});
        if (hasLocalReadme(i)) visit({directory + base + "_lha.readme", 0});
        if (hasObsoleteNeighbour(i)) visit({directory + "Old" + base + ".lha", 0});
    }
}

std::string generateIndexText(std::size_t count, MirrorLayout layout) {
    std::string text = "; FULLINDEX of the generated repository\n";
    text.reserve(count * 80);
    forEachArchive(count, layout, [&](const GeneratedArchive& archive) {
        text += archive.path + ' ' + archive.name + ' ' + std::to_string(archive.size) + " : " + archive.description + '\n';
    });
    return text;
}

void generateTree(RepoDir& root, std::size_t count, MirrorLayout layout) {
    clearDir(root);
    forEachLocalFile(count, layout, [&](const GeneratedFile& file) {
        insertEntry(root, file.path, file.size, EntryStatus::Obsolete, EntryKind::File);
    });
}

bool generateMirror(const std::string& directory, std::size_t count, MirrorLayout layout) {
    bool ok = true;
    std::string madeDirectory;
    forEachLocalFile(count, layout, [&](const GeneratedFile& file) {
        const std::string fileDirectory = file.path.substr(0, file.path.rfind('/'));
        if (fileDirectory != madeDirectory) {
            // Makes each parent before its child: "game", then "game/puzzle". For "flat" the first
            // search already gives npos, and substr then takes the whole name. A directory that
            // exists just makes mkdir fail, which does no harm here.
            for (std::size_t slash = fileDirectory.find('/');; slash = fileDirectory.find('/', slash + 1)) {
                ::mkdir((directory + "/" + fileDirectory.substr(0, slash)).c_str(), 0755);
                if (slash == std::string::npos) break;
            }
            madeDirectory = fileDirectory;
        }
        // The write stands left of && so that the remaining files are still written after a
        // failure.
        ok = writeEmptyFile(directory + "/" + file.path) && ok;
    });
    return ok;
}
