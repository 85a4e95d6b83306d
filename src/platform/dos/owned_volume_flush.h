// OwnedVolumeFlush: a flush of a volume waited for and released when its owner goes.
#pragma once

#include <memory>

#include "platform/dos/dos.h"

struct VolumeFlushEnd {
    void operator()(VolumeFlush* flush) const { EndFlushVolume(flush); }
};
using OwnedVolumeFlush = std::unique_ptr<VolumeFlush, VolumeFlushEnd>;
