// The index file "FULLINDEX.readme" merged into the tree: each listed archive compared by size.
//
// The text is a byte string of a given length, never read past its end:
//   text        = { line-end | comment | data-line }
//   line-end    = CR | LF, each skipped by itself (so LF, CR LF and CR all work)
//   comment     = ';' { byte but CR, LF }
//   data-line   = path ' ' name ' ' size [ ' ' { byte but ':' } ':' description ]
//   path        = empty (the root level) | component { '/' component } [ '/' ]
//   size        = parseSignedNumber of the bytes up to the next ' '
//   description = the rest of the line as written; empty counts as none
// Every field also ends at the line end, so each line stands alone: a line without ':' has no
// description and one that ends before its size field is skipped. A line whose name or a path
// component is empty, ".", "..", or holds '/', ':' or NUL is skipped as well, so that no entry's
// path can lead a download or a delete outside the mirror directory.
#include <optional>
#include <string>
#include <string_view>

#include "repository/repo_tree.h"

namespace {

constexpr std::string_view kUnsafeBytes("/:\0", 3);

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

bool isSafeName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of(kUnsafeBytes) == std::string_view::npos;
}

// The path without the one '/' that may end it; none when a component is unsafe.
std::optional<std::string_view> safePath(std::string_view path) {
    if (path.empty()) return path;
    if (path.back() == '/') path.remove_suffix(1);
    for (std::string_view rest = path;;) {
        const auto slash = rest.find('/');
        if (!isSafeName(rest.substr(0, slash))) return std::nullopt;
        if (slash == std::string_view::npos) return path;
        rest.remove_prefix(slash + 1);
    }
}

struct DataLine {
    std::string_view path;
    std::string_view name;
    QUAD size = 0;
    std::optional<std::string_view> description;
};

// Splits a line (without its line end) into its fields; false when it ends before its size field.
bool splitDataLine(std::string_view line, DataLine& fields) {
    auto space = line.find(' ');
    if (space == std::string_view::npos) return false;
    fields.path = line.substr(0, space);
    line.remove_prefix(space + 1);
    space = line.find(' ');
    if (space == std::string_view::npos) return false;
    fields.name = line.substr(0, space);
    line.remove_prefix(space + 1);
    space = line.find(' ');
    fields.size = parseSignedNumber(line.substr(0, space));
    fields.description.reset();
    if (space == std::string_view::npos) return true;
    line.remove_prefix(space);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && colon + 1 < line.size()) fields.description = line.substr(colon + 1);
    return true;
}

// The level a (safe) path leads to from the root, creating missing directories as New.
RepoDir& walkPath(RepoDir& root, std::string_view path) {
    RepoDir* level = &root;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view component = path.substr(0, slash);
        RepoEntry* found = findEntry(*level, component);
        level = found && found->kind == EntryKind::Directory ? found->subDir.get()
                                                              : createDir(*level, component, EntryStatus::New);
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    }
    return *level;
}

// Consecutive lines mostly share their path; a parse only adds to the tree, so a path once
// walked leads to the same level for the rest of the parse.
struct PathCache {
    std::string_view path;
    RepoDir* level = nullptr;
};

void mergeDataLine(RepoDir& root, std::string_view line, PathCache& cache) {
    DataLine fields;
    if (!splitDataLine(line, fields) || !isSafeName(fields.name)) return;
    if (!cache.level || fields.path != cache.path) {
        const auto path = safePath(fields.path);
        if (!path) return;
        cache = {fields.path, &walkPath(root, *path)};
    }
    RepoDir& level = *cache.level;

    EntryStatus readmeStatus;
    RepoEntry* archive = findEntry(level, fields.name);
    if (!archive) {
        archive = insertNamedEntry(level, fields.name, fields.size, EntryStatus::New, EntryKind::File);
        readmeStatus = EntryStatus::Changed;
    } else if (archive->size == fields.size) {
        archive->status = EntryStatus::Equal;
        readmeStatus = EntryStatus::Equal;
    } else {
        archive->size = fields.size;
        archive->status = EntryStatus::Changed;
        readmeStatus = EntryStatus::Changed;
    }
    setDescription(*archive, fields.description);

    const std::string readme = readmeName(fields.name);
    if (RepoEntry* readmeEntry = findEntry(level, readme))
        readmeEntry->status = readmeStatus;
    else
        insertNamedEntry(level, readme, 0, EntryStatus::New, EntryKind::File);
}

}  // namespace

LONG parseSignedNumber(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    bool negative = false;
    for (; at < text.size() && text[at] == '-'; ++at) negative = !negative;
    ULONG value = 0;  // unsigned, so that overflow wraps as 32-bit arithmetic does
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) value = value * 10 + ULONG(text[at] - '0');
    return static_cast<LONG>(negative ? 0u - value : value);
}

bool parseIndex(const char* text, std::size_t length, RepoDir& level) {
    RepoDir& root = *level.root;
    PathCache cache;
    std::size_t at = 0;
    while (at < length) {
        if (isLineEnd(text[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < length && !isLineEnd(text[end])) ++end;
        const std::string_view line(text + at, end - at);
        at = end;
        if (line.front() != ';') mergeDataLine(root, line, cache);
    }
    return true;
}
