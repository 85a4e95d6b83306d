// CurrentDirScope: a directory lock made the current directory for the length of a scope, so that
// names without a volume or a leading '/' name its entries, and the earlier one current again after.
#pragma once

#include "platform/dos/dos.h"

class CurrentDirScope {
public:
    // A null lock changes nothing: names keep their meaning.
    explicit CurrentDirScope(FileLock* directory)
        : active_(directory != nullptr), previous_(active_ ? CurrentDir(directory) : nullptr) {}
    ~CurrentDirScope() {
        if (active_) CurrentDir(previous_);
    }
    CurrentDirScope(const CurrentDirScope&) = delete;
    CurrentDirScope& operator=(const CurrentDirScope&) = delete;

private:
    bool active_;
    FileLock* previous_;
};
