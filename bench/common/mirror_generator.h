// A deterministic generator of a repository: its index text, its mirror on disk, its scanned tree.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "repository/repo_tree.h"

// Categories: about 150 directories in two levels (15 categories of 10), archives spread over them
// in index order. Flat: every archive in the one directory "flat".
enum class MirrorLayout { Categories, Flat };

// One archive of the generated repository as the index lists it.
struct GeneratedArchive {
    std::string path;         // directory path, e.g. "game/puzzle"
    std::string name;         // e.g. "Kobaru17.lha"
    LONG size = 0;            // the index's size
    std::string description;  // 10 to 70 characters
};

// The mirror holds most archives with the index's size (zero bytes, to keep disk use low), a few
// with another size, readmes beside most of them and a few local archives the index no longer lists.
struct GeneratedFile {
    std::string path;  // relative to the mirror, e.g. "game/puzzle/Kobaru17_lha.readme"
    LONG size = 0;
};

void forEachArchive(std::size_t count, MirrorLayout layout, const std::function<void(const GeneratedArchive&)>& visit);
void forEachLocalFile(std::size_t count, MirrorLayout layout, const std::function<void(const GeneratedFile&)>& visit);

// The index text "FULLINDEX.readme" of a repository of count archives.
std::string generateIndexText(std::size_t count, MirrorLayout layout = MirrorLayout::Categories);
// Fills root as scanMirror leaves it for generateMirror(directory, count, layout): every file Obsolete.
void generateTree(RepoDir& root, std::size_t count, MirrorLayout layout = MirrorLayout::Categories);
// Writes the local mirror of count archives below directory (which must exist); false on a failure.
bool generateMirror(const std::string& directory, std::size_t count, MirrorLayout layout = MirrorLayout::Categories);
