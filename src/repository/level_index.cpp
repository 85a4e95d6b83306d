// The lookup index of one tree level: a folded-name hash table and the list order in chunks.
#include "repository/level_index.h"

#include <algorithm>
#include <cstring>

namespace {

// Long enough that a level of 100,000 entries needs few chunks, short enough that the shift on
// insert stays within a few cache lines.
constexpr std::size_t kChunkCapacity = 256;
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

// Directories (0) before files (1) in the top bit, then the first seven name bytes, padded with
// zeros; a smaller key always means an earlier place, equal keys need the full names.
std::uint64_t orderKey(EntryKind kind, std::string_view name) {
    std::uint64_t key = kind == EntryKind::Directory ? 0 : 1;
    for (std::size_t i = 0; i < 7; ++i) key = key << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    return key;
}

// Byte order of unsigned values, a prefix before the longer name.
int compareNames(std::string_view a, std::string_view b) {
    const int common = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (common != 0) return common;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The place a new entry is looked for: its key and, for ties, its name.
struct Probe {
    std::uint64_t key;
    std::string_view name;
};

// True when the slot's entry lies before the probe's place in the list.
bool sortsBefore(const OrderSlot& slot, const Probe& probe) {
    if (slot.key != probe.key) return slot.key < probe.key;
    return compareNames(slot.entry->name, probe.name) < 0;
}

// ---- the table ----

std::size_t slotOf(const LevelIndex& index, std::uint64_t hash) { return static_cast<std::size_t>(hash) & (index.slots.size() - 1); }

void placeInTable(LevelIndex& index, const NameSlot& slot) {
    const std::size_t mask = index.slots.size() - 1;
    std::size_t at = slotOf(index, slot.hash);
    while (index.slots[at].entry) at = (at + 1) & mask;
    index.slots[at] = slot;
}

void addToTable(LevelIndex& index, RepoEntry* entry) {
    // At most 70% full, so that a probe for a missing name meets a free slot soon.
    if ((index.used + 1) * 10 > index.slots.size() * 7) {
        std::vector<NameSlot> old = std::move(index.slots);
        index.slots.assign(old.empty() ? kFirstTableSize : old.size() * 2, NameSlot{});
        for (const NameSlot& slot : old)
            if (slot.entry) placeInTable(index, slot);
    }
    placeInTable(index, {entry, foldedHash(entry->name)});
    ++index.used;
}

// Backward-shift deletion keeps every remaining entry reachable from its home slot.
void removeFromTable(LevelIndex& index, RepoEntry* entry) {
    if (index.slots.empty()) return;
    const std::size_t mask = index.slots.size() - 1;
    std::size_t hole = slotOf(index, foldedHash(entry->name));
    while (index.slots[hole].entry != entry) {
        if (!index.slots[hole].entry) return;
        hole = (hole + 1) & mask;
    }
    for (std::size_t at = (hole + 1) & mask; index.slots[at].entry; at = (at + 1) & mask) {
        const std::size_t home = slotOf(index, index.slots[at].hash);
        const bool movable = hole <= at ? (home <= hole || home > at) : (home <= hole && home > at);
        if (movable) {
            index.slots[hole] = index.slots[at];
            hole = at;
        }
    }
    index.slots[hole] = NameSlot{};
    --index.used;
}

// ---- the list order ----

struct ChunkPosition {
    std::size_t chunk = 0;
    std::size_t offset = 0;
};

// The first position whose entry does not lie before the probe; chunks.size() when none does.
ChunkPosition lowerBound(const LevelIndex& index, const Probe& probe) {
    const auto& chunks = index.chunks;
    const auto chunk = std::partition_point(chunks.begin(), chunks.end(),
                                            [&](const auto& c) { return sortsBefore(c.back(), probe); });
    if (chunk == chunks.end()) return {chunks.size(), 0};
    const auto slot = std::partition_point(chunk->begin(), chunk->end(),
                                           [&](const OrderSlot& s) { return sortsBefore(s, probe); });
    return {static_cast<std::size_t>(chunk - chunks.begin()), static_cast<std::size_t>(slot - chunk->begin())};
}

}  // namespace

ListPlace indexInsert(LevelIndex& index, RepoEntry* entry) {
    addToTable(index, entry);
    auto& chunks = index.chunks;
    const Probe probe{orderKey(entry->kind, entry->name), entry->name};
    // Entries that arrive in list order, as from a sorted listing, go to the end at once.
    ChunkPosition at = !chunks.empty() && sortsBefore(chunks.back().back(), probe) ? ChunkPosition{chunks.size(), 0}
                                                                                    : lowerBound(index, probe);
    ListPlace place;
    if (at.chunk == chunks.size()) {
        if (chunks.empty() || chunks.back().size() >= kChunkCapacity) chunks.emplace_back();
        at = {chunks.size() - 1, chunks.back().size()};
    } else {
        place.next = chunks[at.chunk][at.offset].entry;
    }
    auto& chunk = chunks[at.chunk];
    if (at.offset > 0)
        place.prev = chunk[at.offset - 1].entry;
    else if (at.chunk > 0)
        place.prev = chunks[at.chunk - 1].back().entry;
    chunk.insert(chunk.begin() + static_cast<std::ptrdiff_t>(at.offset), OrderSlot{probe.key, entry});
    if (chunk.size() > kChunkCapacity) {
        std::vector<OrderSlot> upper(chunk.begin() + kChunkCapacity / 2, chunk.end());
        chunk.resize(kChunkCapacity / 2);
        chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(at.chunk + 1), std::move(upper));
    }
    return place;
}

void indexRemove(LevelIndex& index, RepoEntry* entry) {
    removeFromTable(index, entry);
    auto& chunks = index.chunks;
    // Entries of the same kind and name sit side by side from the lower bound on.
    for (ChunkPosition at = lowerBound(index, {orderKey(entry->kind, entry->name), entry->name}); at.chunk < chunks.size();) {
        auto& chunk = chunks[at.chunk];
        if (chunk[at.offset].entry == entry) {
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
    const std::uint64_t hash = foldedHash(name);
    RepoEntry* best = nullptr;
    for (std::size_t at = slotOf(index, hash); index.slots[at].entry; at = (at + 1) & mask) {
        const NameSlot& slot = index.slots[at];
        if (slot.hash != hash || !foldedEqual(slot.entry->name, name)) continue;
        const bool earlier = !best || (slot.entry->kind != best->kind ? slot.entry->kind == EntryKind::Directory
                                                                       : compareNames(slot.entry->name, best->name) < 0);
        if (earlier) best = slot.entry;
    }
    // Equal names of one kind lie side by side; the first of them in the list is the one wanted.
    while (best && best->prev && best->prev->kind == best->kind && best->prev->name == best->name) best = best->prev;
    return best;
}
