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
// path can lead a download or a delete outside the mirror directory; so is one named as the program
// names its partial downloads, which are never entries, and one whose name or a component begins
// with '.': such names are other programs' in a mirror, which the scan never lists, so an archive
// of the index there would be New and fetched again at every sync.
//
// Limits, past which a line is skipped: a name or a path component of more than 255 bytes (no
// file system holds it), a path of more than 4,095 bytes, a size that does not fit 63 bits.
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repository/level_index.h"
#include "repository/partial_file.h"
#include "repository/repo_tree.h"

namespace {

constexpr std::string_view kUnsafeBytes("/:\0", 3);
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kMaxPathBytes = 4095;

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

bool isSafeName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxNameBytes && name.front() != '.' &&
           name.find_first_of(kUnsafeBytes) == std::string_view::npos && !isPartialFileName(name);
}

// The path without the one '/' that may end it; none when a component is unsafe.
std::optional<std::string_view> safePath(std::string_view path) {
    if (path.empty()) return path;
    if (path.back() == '/') path.remove_suffix(1);
    if (path.size() > kMaxPathBytes) return std::nullopt;
    for (std::string_view rest = path;;) {
        const auto slash = rest.find('/');
        if (!isSafeName(rest.substr(0, slash))) return std::nullopt;
        if (slash == std::string_view::npos) return path;
        rest.remove_prefix(slash + 1);
    }
}

// A decimal number as parseSignedNumber reads it, with what the reading saw.
struct ScannedNumber {
    QUAD value = 0;
    bool digits = false;
    bool fits = true;
};

ScannedNumber scanSignedNumber(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    bool negative = false;
    for (; at < text.size() && text[at] == '-'; ++at) negative = !negative;
    constexpr UQUAD kLargest = UQUAD(std::numeric_limits<QUAD>::max());
    ScannedNumber number;
    UQUAD value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        number.digits = true;
        const UQUAD digit = UQUAD(text[at] - '0');
        if (value > (kLargest - digit) / 10) {
            number.fits = false;
            return number;
        }
        value = value * 10 + digit;
    }
    number.value = negative ? -QUAD(value) : QUAD(value);
    return number;
}

struct DataLine {
    std::string_view path;
    std::string_view name;
    QUAD size = 0;
    std::optional<std::string_view> description;
    bool wellFormed = false;  // a number in the size field and the ':' that opens the description
};

// Splits a line (without its line end) into its fields; false when it ends before its size
// field or its size does not fit.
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
    const ScannedNumber size = scanSignedNumber(line.substr(0, space));
    if (!size.fits) return false;
    fields.size = size.value;
    fields.description.reset();
    fields.wellFormed = false;
    if (space == std::string_view::npos) return true;
    line.remove_prefix(space);
    const auto colon = line.find(':');
    fields.wellFormed = size.digits && colon != std::string_view::npos;
    if (colon != std::string_view::npos && colon + 1 < line.size()) fields.description = line.substr(colon + 1);
    return true;
}

// The level a (safe) path leads to from the root, creating missing directories as New.
RepoDir& walkPath(RepoDir& root, std::string_view path) {
    RepoDir* level = &root;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view component = path.substr(0, slash);
        RepoEntry* found = findEntryOfKind(*level, component, EntryKind::Directory);
        level = found ? found->subDir.get() : insertIndexEntry(*level, component, 0, EntryKind::Directory)->subDir.get();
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

// What one parse carries from line to line. The files it makes join their lists when it ends,
// whichever way it ends.
struct ParseState {
    DescriptionText descriptions = DescriptionText::Copied;
    PathCache cache;
    std::string readme;
    std::vector<RepoDir*> levelsToPlace;

    ParseState() = default;
    ParseState(const ParseState&) = delete;
    ParseState& operator=(const ParseState&) = delete;
    ~ParseState() {
        for (RepoDir* level : levelsToPlace) placeUnplacedEntries(*level);
    }
};

RepoEntry* makeIndexFile(ParseState& state, RepoDir& level, std::string_view name, QUAD size) {
    if (!level.index || level.index->unplaced.empty()) state.levelsToPlace.push_back(&level);
    return insertUnplacedIndexFile(level, name, size);
}

// True when the line was merged and is well-formed.
bool mergeDataLine(RepoDir& root, std::string_view line, ParseState& state) {
    DataLine fields;
    if (!splitDataLine(line, fields) || !isSafeName(fields.name)) return false;
    PathCache& cache = state.cache;
    if (!cache.level || fields.path != cache.path) {
        const auto path = safePath(fields.path);
        if (!path) return false;
        cache = {fields.path, &walkPath(root, *path)};
    }
    RepoDir& level = *cache.level;

    // Only a file can be the archive: a local directory of the same name leaves it New beside it.
    EntryStatus readmeStatus;
    RepoEntry* archive = findEntryOfKind(level, fields.name, EntryKind::File);
    if (!archive) {
        archive = makeIndexFile(state, level, fields.name, fields.size);
        readmeStatus = EntryStatus::Changed;
    } else if (archive->size == fields.size) {
        archive->status = EntryStatus::Equal;
        readmeStatus = EntryStatus::Equal;
    } else {
        archive->size = fields.size;
        archive->status = EntryStatus::Changed;
        readmeStatus = EntryStatus::Changed;
    }
    if (state.descriptions == DescriptionText::ViewedInIndex && fields.description)
        archive->description = fields.description;
    else
        setDescription(*archive, fields.description);

    assignReadmeName(fields.name, state.readme);
    if (RepoEntry* readmeEntry = findEntryOfKind(level, state.readme, EntryKind::File))
        readmeEntry->status = readmeStatus;
    else
        makeIndexFile(state, level, state.readme, 0);
    return fields.wellFormed;
}

}  // namespace

QUAD parseSignedNumber(std::string_view text, bool* fits) {
    const ScannedNumber number = scanSignedNumber(text);
    if (fits) *fits = number.fits;
    return number.value;
}

bool parseIndex(const char* text, std::size_t length, RepoDir& level, std::size_t* mergedLines,
                const KeepGoing& keepGoing, DescriptionText descriptions) {
    RepoDir& root = *level.root;
    ParseState state;
    state.descriptions = descriptions;
    std::size_t merged = 0;
    std::size_t lines = 0;
    std::size_t at = 0;
    // An index saved by an editor that marks UTF-8 starts with a byte-order mark, which is no part of its first path.
    static constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (std::string_view(text, length).substr(0, byteOrderMark.size()) == byteOrderMark) at = byteOrderMark.size();
    while (at < length) {
        if (isLineEnd(text[at])) {
            ++at;
            continue;
        }
        if (keepGoing && lines++ % KEEP_GOING_EVERY == 0 && !keepGoing()) break;
        std::size_t end = at;
        while (end < length && !isLineEnd(text[end])) ++end;
        const std::string_view line(text + at, end - at);
        at = end;
        if (line.front() != ';' && mergeDataLine(root, line, state)) ++merged;
    }
    if (mergedLines) *mergedLines = merged;
    return at >= length;
}
