// The lookup index of one tree level: a table of fold groups, and where a new entry goes in the list.
#include "repository/level_index.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace {

constexpr std::size_t kFirstTableSize = 8;

unsigned char foldByte(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// The hash of a group: of the folded name for the entries found on disk, of the exact name (top
// bit set, so the two kinds of group never meet) for those an index line made.
std::uint64_t groupHash(std::string_view name, bool exact) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (char c : name) {
        hash ^= exact ? static_cast<unsigned char>(c) : foldByte(static_cast<unsigned char>(c));
        hash *= 0x100000001b3ull;
    }
    hash ^= hash >> 29;
    hash *= 0xbf58476d1ce4e5b9ull;
    hash ^= hash >> 32;
    return exact ? hash | 1ull << 63 : hash & ~(1ull << 63);
}

bool foldedEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldByte(static_cast<unsigned char>(a[i])) != foldByte(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

int kindRank(EntryKind kind) { return kind == EntryKind::Directory ? 0 : 1; }

// Byte order of unsigned values, a prefix before the longer name.
int compareNames(std::string_view a, std::string_view b) {
    const std::size_t shorter = std::min(a.size(), b.size());
    const int common = shorter == 0 ? 0 : std::memcmp(a.data(), b.data(), shorter);
    if (common != 0) return common;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The place a new entry is looked for.
struct Probe {
    EntryKind kind;
    std::string_view name;
};

// True when the entry lies before the probe's place in the list.
bool sortsBefore(const RepoEntry* entry, const Probe& probe) {
    if (entry->kind != probe.kind) return kindRank(entry->kind) < kindRank(probe.kind);
    return compareNames(entry->name, probe.name) < 0;
}

bool listOrderLess(EntryKind aKind, std::string_view a, EntryKind bKind, std::string_view b) {
    if (aKind != bKind) return kindRank(aKind) < kindRank(bKind);
    return compareNames(a, b) < 0;
}

// ---- the table of fold groups ----

std::size_t slotOf(const LevelIndex& index, std::uint64_t hash) { return static_cast<std::size_t>(hash) & (index.groups.size() - 1); }

const RepoEntry* representative(const FoldGroup& group) { return group.single() ? group.single() : *group.variants()->begin(); }

// The slot of the group of name (of entries found on disk, or exact: of entries an index line
// made); the free slot where it would go when there is none.
std::size_t findGroup(const LevelIndex& index, std::string_view name, bool exact) {
    const std::uint64_t hash = groupHash(name, exact);
    const std::size_t mask = index.groups.size() - 1;
    std::size_t at = slotOf(index, hash);
    for (; !index.groups[at].empty(); at = (at + 1) & mask) {
        const FoldGroup& group = index.groups[at];
        if (group.hash != hash) continue;
        const std::string_view held = representative(group)->name;
        if (exact ? held == name : foldedEqual(held, name)) break;
    }
    return at;
}

void placeInTable(LevelIndex& index, FoldGroup&& group) {
    const std::size_t mask = index.groups.size() - 1;
    std::size_t at = slotOf(index, group.hash);
    while (!index.groups[at].empty()) at = (at + 1) & mask;
    index.groups[at] = std::move(group);
}

void addToTable(LevelIndex& index, RepoEntry* entry) {
    // At most 7/8 full, so that a probe for a missing name still meets a free slot soon.
    if ((index.used + 1) * 8 > index.groups.size() * 7) {
        std::vector<FoldGroup> old = std::move(index.groups);
        index.groups = std::vector<FoldGroup>(old.empty() ? kFirstTableSize : old.size() * 2);
        for (FoldGroup& group : old)
            if (!group.empty()) placeInTable(index, std::move(group));
    }
    FoldGroup& group = index.groups[findGroup(index, entry->name, entry->madeByIndex)];
    if (group.empty()) {
        group.hash = groupHash(entry->name, entry->madeByIndex);
        ++index.used;
    }
    group.add(entry);
}

// Backward-shift deletion keeps every remaining group reachable from its home slot.
void removeFromTable(LevelIndex& index, RepoEntry* entry) {
    if (index.groups.empty()) return;
    std::size_t hole = findGroup(index, entry->name, entry->madeByIndex);
    FoldGroup& group = index.groups[hole];
    if (group.empty()) return;
    group.remove(entry);
    if (!group.empty()) return;
    const std::size_t mask = index.groups.size() - 1;
    for (std::size_t at = (hole + 1) & mask; !index.groups[at].empty(); at = (at + 1) & mask) {
        const std::size_t home = slotOf(index, index.groups[at].hash);
        const bool movable = hole <= at ? (home <= hole || home > at) : (home <= hole && home > at);
        if (movable) {
            index.groups[hole] = std::move(index.groups[at]);
            hole = at;
        }
    }
    --index.used;
}

// The entry of kind named exactly name in the group (null or empty: none).
RepoEntry* exactInGroup(const FoldGroup* group, std::string_view name, EntryKind kind) {
    if (!group || group->empty()) return nullptr;
    if (RepoEntry* single = group->single()) return single->kind == kind && single->name == name ? single : nullptr;
    const CaseVariants& variants = *group->variants();
    const auto at = variants.lower_bound(ListOrderLess::Key{kind, name});
    return at != variants.end() && (*at)->kind == kind && (*at)->name == name ? *at : nullptr;
}

// The first entry of the group in list order, of kind when one is given.
RepoEntry* firstInGroup(const FoldGroup& group, std::optional<EntryKind> kind) {
    if (RepoEntry* single = group.single()) return !kind || single->kind == *kind ? single : nullptr;
    const CaseVariants& variants = *group.variants();
    const auto first = kind ? variants.lower_bound(ListOrderLess::Key{*kind, {}}) : variants.begin();
    return first != variants.end() && (!kind || (*first)->kind == *kind) ? *first : nullptr;
}

// The entry a lookup of name finds, before equal names are walked: the exact spelling among the
// entries found on disk and then among those an index line made, else the first folded match on disk.
RepoEntry* findInGroups(const LevelIndex& index, std::string_view name, std::optional<EntryKind> kind) {
    const FoldGroup& onDisk = index.groups[findGroup(index, name, false)];
    const FoldGroup* made = nullptr;
    for (const EntryKind tried : {EntryKind::Directory, EntryKind::File}) {
        if (kind && tried != *kind) continue;
        if (RepoEntry* found = exactInGroup(&onDisk, name, tried)) return found;
        if (!made) made = &index.groups[findGroup(index, name, true)];
        if (RepoEntry* found = exactInGroup(made, name, tried)) return found;
    }
    return onDisk.empty() ? nullptr : firstInGroup(onDisk, kind);
}

}  // namespace

// Files are placed from the back, since they mostly arrive in list order (a sorted listing, or the
// parse's one merge); directories, which are few, from the front.
ListPlace indexInsert(LevelIndex& index, RepoEntry* entry) {
    addToTable(index, entry);
    const Probe probe{entry->kind, entry->name};
    RepoEntry* const first = entry->dir->first;
    ListPlace place;
    if (entry->kind == EntryKind::Directory) {
        for (RepoEntry* at = first; at && sortsBefore(at, probe); at = at->next) place.prev = at;
    } else {
        place.prev = index.last;
        while (place.prev && !sortsBefore(place.prev, probe)) place.prev = place.prev->prev;
    }
    place.next = place.prev ? place.prev->next : first;
    if (place.prev == index.last) index.last = entry;
    return place;
}

void indexInsertUnplaced(LevelIndex& index, RepoEntry* entry) {
    addToTable(index, entry);
    index.unplaced.push_back(entry);
}

RepoEntry* placeUnplaced(LevelIndex& index, RepoEntry* first) {
    if (index.unplaced.empty()) return first;
    std::vector<RepoEntry*> arriving = std::move(index.unplaced);
    index.unplaced.clear();
    // Among equal names the later made goes first, as if each had been inserted in its turn.
    std::reverse(arriving.begin(), arriving.end());
    std::stable_sort(arriving.begin(), arriving.end(),
                     [](const RepoEntry* a, const RepoEntry* b) { return compareNames(a->name, b->name) < 0; });
    RepoEntry* passed = nullptr;
    RepoEntry* at = first;
    while (at && at->kind == EntryKind::Directory) passed = std::exchange(at, at->next);
    for (RepoEntry* entry : arriving) {
        while (at && compareNames(at->name, entry->name) < 0) passed = std::exchange(at, at->next);
        entry->prev = passed;
        entry->next = at;
        if (passed)
            passed->next = entry;
        else
            first = entry;
        if (at) at->prev = entry;
        passed = entry;
    }
    if (!at) index.last = passed;
    return first;
}

void indexRemove(LevelIndex& index, RepoEntry* entry) {
    removeFromTable(index, entry);
    if (index.last == entry) index.last = entry->prev;
}

RepoEntry* indexFind(const LevelIndex& index, std::string_view name, std::optional<EntryKind> kind) {
    if (index.groups.empty()) return nullptr;
    RepoEntry* found = findInGroups(index, name, kind);
    // Equal names of one kind lie side by side; the first of them in the list is the one wanted.
    while (found && found->prev && found->prev->kind == found->kind && found->prev->name == found->name) found = found->prev;
    return found;
}

bool ListOrderLess::operator()(const RepoEntry* a, const RepoEntry* b) const {
    return listOrderLess(a->kind, a->name, b->kind, b->name);
}
bool ListOrderLess::operator()(const RepoEntry* a, const Key& b) const { return listOrderLess(a->kind, a->name, b.kind, b.name); }
bool ListOrderLess::operator()(const Key& a, const RepoEntry* b) const { return listOrderLess(a.kind, a.name, b->kind, b->name); }

FoldGroup::FoldGroup(FoldGroup&& other) noexcept : hash(other.hash), members_(std::exchange(other.members_, 0)) {}

FoldGroup& FoldGroup::operator=(FoldGroup&& other) noexcept {
    if (this != &other) {
        release();
        hash = other.hash;
        members_ = std::exchange(other.members_, 0);
    }
    return *this;
}

FoldGroup::~FoldGroup() { release(); }

void FoldGroup::release() {
    delete ownedSet();
    members_ = 0;
}

void FoldGroup::add(RepoEntry* entry) {
    if (empty()) {
        members_ = reinterpret_cast<std::uintptr_t>(entry);
        return;
    }
    if (RepoEntry* first = single()) {
        auto set = std::make_unique<CaseVariants>();
        set->insert(first);
        members_ = reinterpret_cast<std::uintptr_t>(set.release()) | 1;
    }
    ownedSet()->insert(entry);
}

void FoldGroup::remove(RepoEntry* entry) {
    if (single() == entry) {
        members_ = 0;
        return;
    }
    CaseVariants* set = ownedSet();
    if (!set) return;
    auto [at, end] = set->equal_range(entry);
    while (at != end && *at != entry) ++at;
    if (at != end) set->erase(at);
    if (set->empty()) release();
}
