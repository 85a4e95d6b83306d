// The lookup index of one tree level: a folded-name hash table and the list order in chunks.
#include "repository/level_index.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Long enough that a level of 100,000 entries needs few chunks, short enough that the shift on
// insert stays within a few cache lines.
constexpr std::size_t kChunkCapacity = 512;
constexpr std::size_t kFirstTableSize = 8;

unsigned char foldByte(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

std::uint64_t foldedHash(std::string_view name) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (char c : name) {
        hash ^= foldByte(static_cast<unsigned char>(c));
        hash *= 0x100000001b3ull;
    }
    hash ^= hash >> 29;
    hash *= 0xbf58476d1ce4e5b9ull;
    return hash ^ (hash >> 32);
}

bool foldedEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldByte(static_cast<unsigned char>(a[i])) != foldByte(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

int group(EntryKind kind) { return kind == EntryKind::Directory ? 0 : 1; }

// Byte order of unsigned values, a prefix before the longer name.
int compareNames(std::string_view a, std::string_view b) {
    const int common = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (common != 0) return common;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// True when entry sorts before the place of an entry of this kind and name.
bool sortsBefore(const RepoEntry* entry, EntryKind kind, std::string_view name) {
    const int a = group(entry->kind), b = group(kind);
    if (a != b) return a < b;
    return compareNames(entry->name, name) < 0;
}

// ---- the table ----

std::size_t homeSlot(const LevelIndex& index, std::string_view name) {
    return static_cast<std::size_t>(foldedHash(name)) & (index.slots.size() - 1);
}

void placeInTable(LevelIndex& index, RepoEntry* entry) {
    const std::size_t mask = index.slots.size() - 1;
    std::size_t slot = homeSlot(index, entry->name);
    while (index.slots[slot]) slot = (slot + 1) & mask;
    index.slots[slot] = entry;
}

void growTable(LevelIndex& index) {
    std::vector<RepoEntry*> old = std::move(index.slots);
    index.slots.assign(old.empty() ? kFirstTableSize : old.size() * 2, nullptr);
    for (RepoEntry* entry : old)
        if (entry) placeInTable(index, entry);
}

void addToTable(LevelIndex& index, RepoEntry* entry) {
    // At most half full, so that a probe for a missing name meets a free slot soon.
    if ((index.used + 1) * 2 > index.slots.size()) growTable(index);
    placeInTable(index, entry);
    ++index.used;
}

// Backward-shift deletion keeps every remaining entry reachable from its home slot.
void removeFromTable(LevelIndex& index, RepoEntry* entry) {
    if (index.slots.empty()) return;
    const std::size_t mask = index.slots.size() - 1;
    std::size_t hole = homeSlot(index, entry->name);
    while (index.slots[hole] != entry) {
        if (!index.slots[hole]) return;
        hole = (hole + 1) & mask;
    }
    for (std::size_t slot = (hole + 1) & mask; index.slots[slot]; slot = (slot + 1) & mask) {
        const std::size_t home = homeSlot(index, index.slots[slot]->name);
        const bool movable = hole <= slot ? (home <= hole || home > slot) : (home <= hole && home > slot);
        if (movable) {
            index.slots[hole] = index.slots[slot];
            hole = slot;
        }
    }
    index.slots[hole] = nullptr;
    --index.used;
}

// ---- the list order ----

struct ChunkPosition {
    std::size_t chunk = 0;
    std::size_t offset = 0;
};

// The first position whose entry does not sort before (kind, name); chunks.size() when none.
ChunkPosition lowerBound(const LevelIndex& index, EntryKind kind, std::string_view name) {
    const auto& chunks = index.chunks;
    const auto chunk = std::partition_point(chunks.begin(), chunks.end(),
                                            [&](const auto& c) { return sortsBefore(c.back(), kind, name); });
    if (chunk == chunks.end()) return {chunks.size(), 0};
    const auto entry = std::partition_point(chunk->begin(), chunk->end(),
                                            [&](const RepoEntry* e) { return sortsBefore(e, kind, name); });
    return {static_cast<std::size_t>(chunk - chunks.begin()), static_cast<std::size_t>(entry - chunk->begin())};
}

}  // namespace

ListPlace indexInsert(LevelIndex& index, RepoEntry* entry) {
    addToTable(index, entry);
    auto& chunks = index.chunks;
    ChunkPosition at = lowerBound(index, entry->kind, entry->name);
    ListPlace place;
    if (at.chunk == chunks.size()) {
        if (chunks.empty() || chunks.back().size() >= kChunkCapacity) chunks.emplace_back();
        at = {chunks.size() - 1, chunks.back().size()};
    } else {
        place.next = chunks[at.chunk][at.offset];
    }
    auto& chunk = chunks[at.chunk];
    if (at.offset > 0)
        place.prev = chunk[at.offset - 1];
    else if (at.chunk > 0)
        place.prev = chunks[at.chunk - 1].back();
    chunk.insert(chunk.begin() + static_cast<std::ptrdiff_t>(at.offset), entry);
    if (chunk.size() > kChunkCapacity) {
        std::vector<RepoEntry*> upper(chunk.begin() + kChunkCapacity / 2, chunk.end());
        chunk.resize(kChunkCapacity / 2);
        chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(at.chunk + 1), std::move(upper));
    }
    return place;
}

void indexRemove(LevelIndex& index, RepoEntry* entry) {
    removeFromTable(index, entry);
    auto& chunks = index.chunks;
    // Entries of the same kind and name sit side by side from the lower bound on.
    for (ChunkPosition at = lowerBound(index, entry->kind, entry->name); at.chunk < chunks.size();) {
        auto& chunk = chunks[at.chunk];
        if (chunk[at.offset] == entry) {
            chunk.erase(chunk.begin() + static_cast<std::ptrdiff_t>(at.offset));
            if (chunk.empty()) chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(at.chunk));
            return;
        }
        if (++at.offset == chunk.size()) at = {at.chunk + 1, 0};
    }
}

RepoEntry* indexFind(const LevelIndex& index, std::string_view name) {
    if (index.slots.empty()) return nullptr;
    const std::size_t mask = index.slots.size() - 1;
    RepoEntry* best = nullptr;
    for (std::size_t slot = homeSlot(index, name); index.slots[slot]; slot = (slot + 1) & mask) {
        RepoEntry* entry = index.slots[slot];
        if (foldedEqual(entry->name, name) && (!best || sortsBefore(entry, best->kind, best->name))) best = entry;
    }
    // Equal names of one kind lie side by side; the first of them in the list is the one wanted.
    while (best && best->prev && best->prev->kind == best->kind && best->prev->name == best->name) best = best->prev;
    return best;
}
