// Files of reproducible random bytes for the transfer benchmarks.
#pragma once

#include <cstddef>
#include <string>

// Writes bytes random bytes, the same for the same seed, to path, making its directories.
void writeRandomFile(const std::string& path, std::size_t bytes, unsigned seed);
