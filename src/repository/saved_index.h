// The index the last refresh put in the mirror, and the validators its answer came with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"

inline constexpr char savedIndexName[] = "FULLINDEX.readme";
// Beside it, the program's own: never an entry of the mirror.
inline constexpr char savedIndexValidatorName[] = ".FULLINDEX.readme.ravelport-validator";

struct SavedIndex {
    QUAD size = 0;
    struct DateStamp date;     // when it was put in place: its modification time, local
    std::string etag;          // both empty unless the validator file was written for this very file
    std::string lastModified;
};

// The mirror's saved index, when a plain file of that name is there (mirrorPath ends in '/' or ':').
std::optional<SavedIndex> findSavedIndex(const std::string& mirrorPath);
// Puts text in place of the saved index, as a fresh partial file made durable and renamed over it,
// then writes the validators beside it the same way; false, IoErr set, when the index could not be
// put in place (the earlier one then stays as it was).
bool saveIndex(const std::string& mirrorPath, std::string_view text, const std::string& etag,
               const std::string& lastModified);
