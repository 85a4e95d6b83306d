// Random files written a block at a time from one generator.
#include "random_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

// Fills the file in 64 KiB blocks from a generator seeded once, so a shorter file is the beginning
// of a longer one with the same seed. The last block is cut to the bytes still due, and zero bytes
// leave an empty file.
void writeRandomFile(const std::string& path, std::size_t bytes, unsigned seed) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 generator(seed);
    std::vector<unsigned long long> block(8192);
    for (std::size_t written = 0; written < bytes;) {
        for (auto& word : block) word = generator();
        const std::size_t take = std::min(bytes - written, block.size() * sizeof block[0]);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(take));
        written += take;
    }
}
