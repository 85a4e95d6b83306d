// A generated repository served from disk, and a mirror of it that has drifted: some archives
// changed on the server, some new, some local files no longer listed.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

struct DriftedRepository {
    std::string servedRoot;  // holds share/FULLINDEX.readme and share/<path>/<name>
    std::string mirror;      // the local mirror directory, ending in '/'
    // Paths in the mirror ("biz/arc/Kamiro0.lha"), by what the mirror holds of them.
    std::vector<std::string> equal;     // archives whose bytes and readme the mirror holds
    std::vector<std::string> changed;   // archives the mirror holds an older copy of, with an old readme
    std::vector<std::string> fresh;     // archives (New) the mirror has neither the archive nor the readme of
    std::vector<std::string> obsolete;  // local archives and readmes the index no longer lists
};

// Writes the repository of archiveCount generated archives (each with its readme, sizes from 200
// bytes up) below directory/served and its drifted mirror below directory/mirror. With slowArchive,
// one more Changed archive of 1 MiB lies in slow/, for a server that sends that folder slowly.
DriftedRepository makeDriftedRepository(const std::string& directory, std::size_t archiveCount, bool slowArchive);

// The path of an archive's readme: "biz/arc/Kamiro0_lha.readme".
std::string readmePathOf(const std::string& archivePath);
// Every file below a directory with its bytes, by path relative to it; the index file left out.
std::map<std::string, std::string> filesBelow(const std::string& directory);
// The bytes of a file; empty when it cannot be read.
std::string fileBytes(const std::string& path);
