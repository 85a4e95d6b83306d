// A generated repository served from disk, and a mirror of it that has drifted.
#include "drifted_repository.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "mirror_generator.h"

namespace {

namespace fs = std::filesystem;

// Writes a generated repository to disk twice, as the server holds it and as a mirror that has
// fallen behind, and records which path ended up in which state. makeDriftedRepository numbers the
// archives in the order the generator yields them, and that number picks the drift, the bytes and
// whether an obsolete neighbour is added. Writer::archive writes both sides of one archive and
// adds its line to the index text, which reaches the disk after the last archive.
constexpr std::size_t SLOW_ARCHIVE_BYTES = 1024 * 1024;

// What the mirror holds of archive number i.
enum class Drift { Equal, Changed, Fresh };
// Of six numbers in a row one is Changed, one Fresh and four Equal: 0 to 35 give 1, 7, 13, 19, 25
// and 31 as Changed and 3, 9, 15, 21, 27 and 33 as Fresh.
Drift driftOf(std::size_t i) {
    if (i % 6 == 1) return Drift::Changed;
    if (i % 6 == 3) return Drift::Fresh;
    return Drift::Equal;
}
// A period of ten against driftOf's six puts obsolete files beside archives of each state: 5 is
// Equal, 15 Fresh and 25 Changed.
bool hasObsoleteNeighbour(std::size_t i) { return i % 10 == 5; }

std::string archiveBytes(std::size_t i, std::size_t size) {
    std::string bytes(size, '\0');
    // Without k / 251 the bytes would repeat after 256, since 7 * 256 is a multiple of 256.
    // Archive 1 starts with 31, 38, 45.
    for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<char>((i * 31 + k * 7 + k / 251) & 0xff);
    return bytes;
}

void writeFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readmeText(const std::string& name, const char* edition) {
    return "Short: " + name + ", " + edition + " edition\n";
}

struct Writer {
    DriftedRepository& repository;
    std::string share;
    std::string index = "; FULLINDEX of the generated repository\n";

    void archive(std::size_t i, const std::string& directory, const std::string& name, std::size_t size,
                 const std::string& description) {
        const std::string path = directory + "/" + name;
        const std::string bytes = archiveBytes(i, size);
        writeFile(share + path, bytes);
        writeFile(share + readmePathOf(path), readmeText(name, "current"));
        index += directory + " " + name + " " + std::to_string(size) + " : " + description + "\n";
        switch (driftOf(i)) {
        case Drift::Equal:
            writeFile(repository.mirror + path, bytes);
            writeFile(repository.mirror + readmePathOf(path), readmeText(name, "current"));
            repository.equal.push_back(path);
            break;
        case Drift::Changed:
            // Half the size and the next number's bytes, so the old copy differs from the served
            // one in length as well as content: 1177 bytes become 588.
            writeFile(repository.mirror + path, archiveBytes(i + 1, size / 2));
            writeFile(repository.mirror + readmePathOf(path), readmeText(name, "old"));
            repository.changed.push_back(path);
            break;
        case Drift::Fresh:
            repository.fresh.push_back(path);
            break;
        }
        if (hasObsoleteNeighbour(i)) {
            // Written to the mirror alone, with no index line and no served file, which is what
            // makes it obsolete.
            const std::string old = directory + "/Old" + name;
            writeFile(repository.mirror + old, archiveBytes(i + 2, 300));
            writeFile(repository.mirror + readmePathOf(old), readmeText("Old" + name, "last"));
            repository.obsolete.push_back(old);
            repository.obsolete.push_back(readmePathOf(old));
        }
    }
};

}  // namespace

std::string readmePathOf(const std::string& archivePath) {
    const std::size_t slash = archivePath.rfind('/');
    const std::size_t dot = archivePath.rfind('.');
    std::string readme = archivePath;
    // A dot counts only behind the last slash, so "a.b/c" becomes "a.b/c_.readme" and its
    // directory keeps its name.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        readme[dot] = '_';
    else
        readme += '_';
    return readme + ".readme";
}

DriftedRepository makeDriftedRepository(const std::string& directory, std::size_t archiveCount, bool slowArchive) {
    DriftedRepository repository;
    repository.servedRoot = directory + "/served";
    repository.mirror = directory + "/mirror/";
    fs::create_directories(repository.mirror);
    Writer writer{repository, repository.servedRoot + "/share/"};
    std::size_t number = 0;
    forEachArchive(archiveCount, MirrorLayout::Categories, [&](const GeneratedArchive& archive) {
        // Sizes run from 200 to 3199: number 0 gives 200, number 1 gives 1177, number 4 gives 200
        // + 3908 % 3000 = 1108.
        writer.archive(number, archive.path, archive.name, 200 + (number * 977) % 3000, archive.description);
        ++number;
    });
    // Number 1 drifts as Changed, so the slow archive is one the mirror holds a good older copy of.
    if (slowArchive) writer.archive(1, "slow", "Big.lha", SLOW_ARCHIVE_BYTES, "A large archive sent slowly");
    writeFile(repository.servedRoot + "/share/FULLINDEX.readme", writer.index);
    return repository;
}

std::map<std::string, std::string> filesBelow(const std::string& directory) {
    std::map<std::string, std::string> files;
    // The iterator does not descend into symbolic links to directories, so files seen through such
    // a link are not in the result.
    for (const auto& item : fs::recursive_directory_iterator(directory)) {
        if (!item.is_regular_file()) continue;
        const std::string relative = fs::relative(item.path(), directory).string();
        // The index and the record of its validators are the program's, not the repository's.
        if (relative == "FULLINDEX.readme" || relative == ".FULLINDEX.readme.ravelport-validator") continue;
        files[relative] = fileBytes(item.path().string());
    }
    return files;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
