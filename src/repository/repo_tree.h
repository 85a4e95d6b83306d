// The in-memory tree of the mirror: one RepoDir per directory level, one RepoEntry per file or directory.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"

// A byte each, so that they share a word of the entry record with its flags.
enum class EntryKind : UBYTE { File = 0, Directory = 1 };
enum class EntryStatus : UBYTE { Equal = 0, Obsolete = 1, New = 2, Changed = 3 };

struct RepoEntry;
struct LevelIndex;  // the level's lookup index, private to the tree
class TreeStore;    // the memory of the tree's entries, private to the tree

// One directory level. Entries are kept in list order: directories first, then files, each group
// ascending in byte order, a newly inserted entry before older ones of the same name.
struct RepoDir {
    RepoEntry* first = nullptr;   // owned: the level owns every entry of its list
    RepoDir* parent = nullptr;
    RepoDir* root = this;
    RepoEntry* owner = nullptr;
    std::unique_ptr<LevelIndex> index;
    std::unique_ptr<TreeStore> store;  // the root level's: the records and strings of every entry of the tree
    // False once the scan has read the directory and found no partial file of the program there;
    // whatever leaves one there since sets it again.
    bool mayHoldPartialFiles = true;

    RepoDir();
    ~RepoDir();  // releases every entry, as clearDir does
    RepoDir(const RepoDir&) = delete;
    RepoDir& operator=(const RepoDir&) = delete;
};

// A text or none, in the size of a view (none is a view without data): an entry's description,
// which most entries, the readmes among them, do not have.
class OptionalText {
public:
    OptionalText() = default;
    OptionalText(std::nullopt_t) {}
    OptionalText(std::string_view text) : text_(text.data() ? text : std::string_view("", 0)) {}
    OptionalText(std::optional<std::string_view> text) : OptionalText(text ? OptionalText(*text) : OptionalText()) {}
    OptionalText(const std::optional<std::string>& text) : OptionalText(text ? OptionalText(std::string_view(*text)) : OptionalText()) {}

    explicit operator bool() const { return text_.data() != nullptr; }
    const std::string_view& operator*() const { return text_; }
    const std::string_view* operator->() const { return &text_; }

    friend bool operator==(const OptionalText& a, const OptionalText& b) { return bool(a) == bool(b) && *a == *b; }
    friend bool operator==(const OptionalText& a, std::string_view b) { return a && *a == b; }
    friend bool operator==(const OptionalText& a, std::nullopt_t) { return !a; }

private:
    std::string_view text_;
};

struct RepoEntry {
    EntryKind kind = EntryKind::File;
    EntryStatus status = EntryStatus::Obsolete;
    bool madeByIndex = false;  // an index line made it, the disk had nothing of its name: fixed once inserted
    // The scan found it below a directory link that stays inside the mirror: the same file lies elsewhere too,
    // so Delete Obsolete leaves it.
    bool reachedThroughLink = false;
    // Fixed once inserted: the level's index is keyed by it. Its bytes live in the tree's store
    // and are followed by a NUL.
    std::string_view name;
    OptionalText description;  // in the tree's store, or in the index text (parseIndex)
    QUAD size = 0;
    std::unique_ptr<RepoDir> subDir;  // every Directory entry has one, files none
    RepoEntry* next = nullptr;
    RepoEntry* prev = nullptr;
    RepoDir* dir = nullptr;
};

// ---- The tree --------------------------------------------------------------------------------

// Makes level an empty level of its own (releasing any entries it held): no parent, no owner,
// root = the level itself.
void initDir(RepoDir& level);
// Inserts an entry by name or relative path ('/' between components; everything up to the last
// ':' is dropped and the path starts again at the tree's root). Missing directories on the way
// are created with status. Returns the new entry; the level owns it. A Directory entry gets its
// own empty level.
RepoEntry* insertEntry(RepoDir& level, std::string_view path, QUAD size, EntryStatus status, EntryKind kind);
// Inserts one entry named exactly name, reading no path syntax in it; a Directory entry gets its
// own empty level. Returns the new entry; the level owns it.
RepoEntry* insertNamedEntry(RepoDir& level, std::string_view name, QUAD size, EntryStatus status, EntryKind kind);
// Inserts a Directory entry named name (one component, size 0) and returns its new sub-level.
RepoDir* createDir(RepoDir& level, std::string_view name, EntryStatus status);
// Inserts, as insertNamedEntry does with status New, an entry that an index line names and the
// disk does not hold. No folded lookup finds it, so another spelling in the index gets its own.
RepoEntry* insertIndexEntry(RepoDir& level, std::string_view name, QUAD size, EntryKind kind);
// As insertIndexEntry for a file, but the file joins the level's list only at placeUnplacedEntries:
// lookups find it at once. Many files made so cost one merge instead of an ordered insert each.
RepoEntry* insertUnplacedIndexFile(RepoDir& level, std::string_view name, QUAD size);
// Puts the files insertUnplacedIndexFile made into the level's list, in list order, as if each had
// been inserted by insertIndexEntry in its turn.
void placeUnplacedEntries(RepoDir& level);
// The first entry of the level, in list order, whose name is exactly name; when there is none,
// the first whose name equals name with ASCII A-Z folded to lower case on both sides (so on a
// disk that keeps 'Foo.lha' and 'foo.lha' apart, each name finds its own), among the entries no
// index line made: the fold finds a file spelt another way, never another name of the index.
// Null when neither.
RepoEntry* findEntry(const RepoDir& level, std::string_view name);
// As findEntry, among the entries of one kind only.
RepoEntry* findEntryOfKind(const RepoDir& level, std::string_view name, EntryKind kind);
// Unlinks the entry from its level and releases it with everything it owns (its strings and its
// sub-level with all entries below). The level owns its entries, so the pointer is dangling
// afterwards: there is no separate step that releases the record.
void removeEntry(RepoEntry* entry);
// Removes and releases every entry of the level and the sub-tree below; the level stays, empty.
void clearDir(RepoDir& level);
// The entry's path relative to the mirror path: components joined by '/', no leading or trailing '/'.
std::string entryPath(const RepoEntry& entry);
// Gives the entry (of a tree) its own copy of text; none leaves the entry's description as it was.
void setDescription(RepoEntry& entry, std::optional<std::string_view> text);
// As above; a null text is none.
void setDescription(RepoEntry& entry, const char* text);

// ---- Long walks -------------------------------------------------------------------------------

// Asked by the scan and the merge before their first entry and then every KEEP_GOING_EVERY
// entries, so that a window can serve its input meanwhile; false stops the walk where it is.
using KeepGoing = std::function<bool()>;
constexpr std::size_t KEEP_GOING_EVERY = 4096;

// ---- The local mirror scan -------------------------------------------------------------------

// Clears level and fills it from the directory path: every directory a Directory entry with its
// own level, every file (but "FULLINDEX.readme" and partial files) a File entry with its size, all Obsolete.
// Nothing that lies outside the directory path once links are resolved is listed (the path itself
// may be a link). A path that cannot be read leaves the level empty. The current directory is kept.
// False when keepGoing stopped the scan, which leaves what was read so far.
bool scanMirror(RepoDir& level, CONST_STRPTR path, const KeepGoing& keepGoing = {});
// The size in bytes of an open file; 0 when it cannot be examined.
QUAD openFileSize(FileHandle* file);

// ---- The index file --------------------------------------------------------------------------

// Merges the index text (length bytes, no terminator needed) into the tree that holds level:
// archives become Equal, Changed or New and their readme entries follow them. True when the
// end of the text was reached. mergedLines, when given, receives the number of well-formed data
// lines merged (a number in the size field and the ':' before the description), which a web
// page sent in the index's place does not have. keepGoing may stop the merge before the end.
//
// Descriptions are copied into the tree, or, with ViewedInIndex, left in the text as views: the
// text must then stay as it is until the tree is cleared (the refresh keeps it until its next
// scan), which spares a copy of every description of a large index.
enum class DescriptionText { Copied, ViewedInIndex };
bool parseIndex(const char* text, std::size_t length, RepoDir& level, std::size_t* mergedLines = nullptr,
                const KeepGoing& keepGoing = {}, DescriptionText descriptions = DescriptionText::Copied);
// Reads a decimal number: leading spaces and tabs skipped, each '-' flips the sign, digits up to
// the first other byte; no digits give 0. fits, when given, is false when the digits make more
// than 63 bits (the result is then 0).
QUAD parseSignedNumber(std::string_view text, bool* fits = nullptr);
// The name of the readme beside the archive name: its last '.' turned into '_' (or '_' appended
// when it has none), then ".readme".
std::string readmeName(std::string_view name);
// As readmeName, into readme (whose memory is used again).
void assignReadmeName(std::string_view name, std::string& readme);
