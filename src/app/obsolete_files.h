// What Delete Obsolete would delete, and the question asked before it does.
#pragma once

#include <string>

#include "platform/dos/dos.h"

struct RepoDir;

struct ObsoleteFiles {
    LONG files = 0;
    QUAD bytes = 0;
};

// Every Obsolete file of the level and the levels below it.
ObsoleteFiles countObsoleteFiles(const RepoDir& level);
// The question's sentence, then the count, the size and the directory.
std::string deleteObsoleteQuestion(const ObsoleteFiles& obsolete, const std::string& mirrorPath);
