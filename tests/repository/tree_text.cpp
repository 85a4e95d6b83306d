// Test helpers for the repository tree: a text picture of a tree and a check of its invariants.
#include "tree_text.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Renders a directory tree as indented text and checks that the tree's links, order and lookups
// agree with one another. Both jobs follow a level's linked list and recurse into sub-levels:
// describeLevel appends to one string shared by the whole walk, while checkLevel returns at the
// first fault and hands the same root down, so that each level's root pointer can be compared with
// it. The lookup functions are tested against plain scans of the list, so the expected answer
// comes from list order alone. parseIndexText hands parseIndex a private copy of its text.
const char* statusName(EntryStatus status) {
    switch (status) {
        case EntryStatus::Equal: return "Equal";
        case EntryStatus::Obsolete: return "Obsolete";
        case EntryStatus::New: return "New";
        case EntryStatus::Changed: return "Changed";
    }
    return "?";
}

void describeLevel(const RepoDir& level, int depth, std::string& text) {
    for (const RepoEntry* entry = level.first; entry; entry = entry->next) {
        text.append(std::size_t(depth) * 2, ' ');
        text += entry->name;
        if (entry->kind == EntryKind::Directory) text += '/';
        text += ' ' + std::to_string(entry->size) + ' ' + statusName(entry->status);
        if (entry->description) text += " \"" + std::string(*entry->description) + '"';
        text += '\n';
        if (entry->subDir) describeLevel(*entry->subDir, depth + 1, text);
    }
}

// Folds A to Z and nothing else, whatever the locale, so bytes of 128 and above must match
// exactly. Working on unsigned char keeps such bytes from turning negative.
bool foldedEqual(std::string_view a, std::string_view b) {
    const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Directories first, then files; byte order within each group.
bool inOrder(const RepoEntry& before, const RepoEntry& after) {
    if (before.kind != after.kind) return before.kind == EntryKind::Directory;
    const std::size_t common = std::min(before.name.size(), after.name.size());
    const int bytes = std::memcmp(before.name.data(), after.name.data(), common);
    // When the shared length is equal the shorter name goes first, "ab" before "abc". The <= also
    // accepts two equal names side by side, so duplicates are no fault.
    return bytes < 0 || (bytes == 0 && before.name.size() <= after.name.size());
}

std::string checkLevel(const RepoDir& level, const RepoDir& root) {
    if (level.root != &root) return "level with a wrong root";
    if (level.first && level.first->prev) return "first entry has a predecessor";
    for (const RepoEntry* entry = level.first; entry; entry = entry->next) {
        if (entry->dir != &level) return "entry '" + std::string(entry->name) + "' names another level";
        if (entry->next && entry->next->prev != entry) return "broken back-link after '" + std::string(entry->name) + "'";
        if (entry->next && !inOrder(*entry, *entry->next)) return "'" + std::string(entry->next->name) + "' after '" + std::string(entry->name) + "'";
        // The first entry of the exact name, which may also have been found by folding.
        const RepoEntry* expected = level.first;
        while (expected->name != entry->name) expected = expected->next;
        if (findEntry(level, entry->name) != expected) return "findEntry misses the first '" + std::string(entry->name) + "'";
        // This scan needs no end check, because entry itself meets the condition and stops it at
        // the latest. The kind is part of it because a file and a directory may share a name.
        const RepoEntry* ofKind = level.first;
        while (ofKind->name != entry->name || ofKind->kind != entry->kind) ofKind = ofKind->next;
        if (findEntryOfKind(level, entry->name, entry->kind) != ofKind) return "findEntryOfKind misses '" + std::string(entry->name) + "'";
        // The name in the other case finds its exact spelling when the level has it, else the first
        // folded match that no index line made, if any.
        std::string flipped(entry->name);
        // Flipping bit 0x20 turns 'a' (0x61) into 'A' (0x41) and back. Bytes from 128 up stay as
        // they are, in step with foldedEqual. A name without letters stays the same and is found
        // by the exact scan below.
        for (char& c : flipped) c = std::isalpha(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 128 ? char(c ^ 0x20) : c;
        const RepoEntry* expectedFlip = level.first;
        while (expectedFlip && expectedFlip->name != flipped) expectedFlip = expectedFlip->next;
        if (!expectedFlip)
            for (expectedFlip = level.first; expectedFlip && (expectedFlip->madeByIndex || !foldedEqual(expectedFlip->name, flipped));)
                expectedFlip = expectedFlip->next;
        if (findEntry(level, flipped) != expectedFlip) return "findEntry misses '" + flipped + "'";
        if ((entry->kind == EntryKind::Directory) != bool(entry->subDir)) return "'" + std::string(entry->name) + "' has a wrong sub-level";
        if (entry->subDir) {
            const RepoDir& sub = *entry->subDir;
            if (sub.parent != &level || sub.owner != entry) return "sub-level of '" + std::string(entry->name) + "' has wrong links";
            if (std::string fault = checkLevel(sub, root); !fault.empty()) return fault;
        }
    }
    return {};
}

}  // namespace

std::string describeTree(const RepoDir& level) {
    std::string text;
    describeLevel(level, 0, text);
    return text;
}

std::string checkTree(const RepoDir& root) { return checkLevel(root, root); }

bool parseIndexText(RepoDir& root, std::string_view text) {
    auto copy = std::make_unique<char[]>(text.size());
    if (!text.empty()) std::memcpy(copy.get(), text.data(), text.size());
    // The copy is freed when this returns, so the tree must own whatever it keeps of the text.
    return parseIndex(copy.get(), text.size(), root);
}
