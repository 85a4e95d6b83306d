// The block store of the main list's row texts.
#include <algorithm>
#include <cstring>

#include "ui/gui_context.h"

namespace {

// Large enough that 100,000 rows take a few dozen blocks.
constexpr std::size_t defaultBlockSize = 256 * 1024;

}  // namespace

const char* RowTextStore::store(std::string_view text) {
    const std::size_t needed = text.size() + 1;
    if (blocks.empty() || blockSize - used < needed) {
        blockSize = std::max(defaultBlockSize, needed);
        blocks.push_back(std::make_unique_for_overwrite<char[]>(blockSize));
        used = 0;
    }
    char* copy = blocks.back().get() + used;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    used += needed;
    return copy;
}

void RowTextStore::clear() {
    blocks.clear();
    blockSize = 0;
    used = 0;
}
