// OwnedLock: a lock released with UnLock when its owner goes, whichever way it goes.
#pragma once

#include <memory>

#include "platform/dos/dos.h"

struct LockRelease {
    void operator()(FileLock* lock) const { UnLock(lock); }
};
using OwnedLock = std::unique_ptr<FileLock, LockRelease>;
